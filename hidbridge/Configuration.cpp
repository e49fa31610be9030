// CConfiguration: the two check boxes of dialog 102.
#include "Configuration.h"

CConfiguration::CConfiguration(CWnd* parent) : CDialog(IDD_CONFIGURATION, parent) {}

void CConfiguration::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_AUTO_SWITCH, m_bAutoSwitch);
  DDX_Check(dx, IDC_MULTI_CONNECTION, m_bMultiConnection);
}
