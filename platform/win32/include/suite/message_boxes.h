// The message boxes a machine showed: every MessageBoxA is recorded with
// its owner, caption, text, flags and the answer it got, so that tests can
// assert on what a person was told.  A test can also answer boxes before
// they appear (the test driver answers boxes that are up).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "windef.h"

namespace suite::ui {

struct MessageBoxRecord {
  HWND owner = nullptr;
  HWND box = nullptr;  // the box's window while it is up
  std::string caption;
  std::string text;
  UINT type = 0;  // the MB_ flags as given
  DWORD threadId = 0;
  int answer = 0;  // 0 while the box is up
};

// The calling thread's machine's boxes, oldest first.
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();
// The box up now on the machine (the newest), if any.
std::optional<MessageBoxRecord> OpenMessageBox();

// Answers the next box the machine shows with button `id` (IDOK, IDYES
// ...) as soon as it is up; answers queue up in order.
void AnswerNextMessageBox(int id);

// The button texts of a box of `type`, in order, with their identifiers.
std::vector<std::pair<int, std::string>> MessageBoxButtons(UINT type);
// "exclamation", "information", "question", "stop" or "".
std::string MessageBoxIconName(UINT type);

}  // namespace suite::ui
