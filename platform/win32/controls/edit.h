// The text model the "Edit" and "RichEdit20A" classes share (edit.cpp).
#pragma once

#include "control_state.h"

namespace suite::controls {

struct TextModel : ControlState {
  bool rich = false;
  bool readOnly = false;
  bool modified = false;
  UINT limit = 0;
  DWORD selStart = 0, selEnd = 0;
  int firstVisible = 0;
  DWORD eventMask = 0;  // rich edit: the ENM_ notifications wanted
  COLORREF background = 0;
};

// The procedure of both classes, for the messages they share.
LRESULT TextModelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool rich);

}  // namespace suite::controls
