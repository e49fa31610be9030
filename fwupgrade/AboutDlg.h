// CAboutDlg: dialog 100, the program icon and its version.
#pragma once

#include "afxwin.h"
#include "QuornResource.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};
