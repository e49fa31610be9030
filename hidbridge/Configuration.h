// CConfiguration: dialog 102, automatic switching and multiple connections.
#pragma once

#include "afxwin.h"
#include "resource.h"

class CConfiguration : public CDialog {
 public:
  explicit CConfiguration(CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;

  BOOL m_bAutoSwitch = FALSE;
  BOOL m_bMultiConnection = TRUE;
};
