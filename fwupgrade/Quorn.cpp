// CQuornApp: the main dialog is the program.
#include "Quorn.h"

#include "QuornDlg.h"

CQuornApp::CQuornApp() : CWinApp("Quorn") {}

BOOL CQuornApp::InitInstance() {
  Enable3dControls();
  CQuornDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // The dialog has closed: end the program rather than run a message loop.
  return FALSE;
}
