// CQuornApp: the application object; it runs the main dialog modally and
// ends when the dialog closes.
#pragma once

#include "afxwin.h"

class CQuornApp : public CWinApp {
 public:
  CQuornApp();
  BOOL InitInstance() override;
};
