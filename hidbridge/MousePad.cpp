// CMousePad: the capture window's creation.  It starts out of capture:
// shown maximised once so that it takes the whole screen, then hidden.
#include "MousePad.h"

#include "Pendry.h"

CMousePad::CMousePad() : CDialog(IDD_MOUSEPAD) {}

BOOL CMousePad::OnInitDialog() {
  CDialog::OnInitDialog();
  {
    CSharedLock lock;
    g_bRemoteControl = FALSE;
    g_bAutoSwitch = FALSE;
  }
  ModifyStyleEx(0, WS_EX_TRANSPARENT);
  ShowWindow(SW_SHOWMAXIMIZED);
  ShowWindow(SW_HIDE);
  return TRUE;
}
