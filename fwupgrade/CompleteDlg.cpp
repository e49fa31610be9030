// CCompleteDlg's data exchange: the text in, the check box out.
#include "CompleteDlg.h"

void CCompleteDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_COMPLETE_TEXT, m_strText);
  DDX_Check(dx, IDC_DONT_SHOW_AGAIN, m_bDontShowAgain);
}
