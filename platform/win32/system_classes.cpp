// The dialog class "#32770", registered when the layer loads, global to
// every module.
#include "dialogs.h"

namespace suite::user {
namespace {

const bool registered = [] {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
  wc.lpfnWndProc = DefDlgProcA;
  wc.cbWndExtra = kDialogExtra;
  wc.lpszClassName = WC_DIALOG;
  return RegisterClassExA(&wc) != 0;
}();

}  // namespace

bool IsClass(HWND hwnd, const char* name) {
  char cls[64];
  return GetClassNameA(hwnd, cls, sizeof cls) > 0 && SameName(cls, name);
}

}  // namespace suite::user
