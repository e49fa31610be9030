// The "RichEdit20A" class, enough for a read-only log: the edit text model
// with the rich edit's own selection, limit, event-mask and colour
// messages.
#include <algorithm>

#include "edit.h"
#include "richedit.h"

namespace suite::controls {

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto m = StateOf<TextModel>(hwnd);
  if (m) {
    switch (message) {
      case EM_EXLIMITTEXT:
        return TextModelProc(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(lParam), 0, true);
      case EM_EXSETSEL: {
        const auto* range = reinterpret_cast<const CHARRANGE*>(lParam);
        if (!range) return 0;
        TextModelProc(hwnd, EM_SETSEL, static_cast<WPARAM>(range->cpMin), range->cpMax, true);
        std::lock_guard<std::mutex> guard(StateLock());
        return static_cast<LRESULT>(m->selEnd);
      }
      case EM_EXGETSEL: {
        auto* range = reinterpret_cast<CHARRANGE*>(lParam);
        std::lock_guard<std::mutex> guard(StateLock());
        if (range) {
          range->cpMin = static_cast<LONG>(std::min(m->selStart, m->selEnd));
          range->cpMax = static_cast<LONG>(std::max(m->selStart, m->selEnd));
        }
        return 0;
      }
      case EM_SETEVENTMASK: {
        std::lock_guard<std::mutex> guard(StateLock());
        const DWORD old = m->eventMask;
        m->eventMask = static_cast<DWORD>(lParam);
        return old;
      }
      case EM_GETEVENTMASK: {
        std::lock_guard<std::mutex> guard(StateLock());
        return m->eventMask;
      }
      case EM_SETBKGNDCOLOR: {
        std::lock_guard<std::mutex> guard(StateLock());
        const COLORREF old = m->background;
        m->background = wParam ? 0xFFFFFF : static_cast<COLORREF>(lParam);
        return old;
      }
      default:
        break;
    }
  }
  return TextModelProc(hwnd, message, wParam, lParam, true);
}

}  // namespace suite::controls
