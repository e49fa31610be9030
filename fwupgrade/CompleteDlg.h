// CCompleteDlg: dialog 130, told after a successful upgrade, with the
// choice not to be told again.
#pragma once

#include "afxwin.h"
#include "QuornResource.h"

class CCompleteDlg : public CDialog {
 public:
  explicit CCompleteDlg(CWnd* parent = nullptr) : CDialog(IDD_COMPLETE, parent) {}

  CString m_strText;
  int m_bDontShowAgain = FALSE;  // the check box, read back on OK

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};
