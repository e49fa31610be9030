// CLogMessage: the log pane under the device list (present when Shift is
// held at start), a read-only rich edit that shows the program's trace
// lines as they are written.
#pragma once

#include <mutex>
#include <string>

#include "afxcmn.h"
#include "afxwin.h"

class CLogMessage : public CView {
  DECLARE_DYNCREATE(CLogMessage)

 public:
  CLogMessage();
  ~CLogMessage() override;

  void OnInitialUpdate() override;
  void OnDraw(CDC*) override {}

  CString m_strText;
  CFont m_Font;
  CRichEditCtrl m_RichEdit;

 protected:
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;

 private:
  static void OnTraceLine(void* context, std::string_view channel, std::string_view text);
  LRESULT OnFlush(WPARAM, LPARAM);

  int m_nListener = 0;
  std::mutex m_PendingLock;
  std::string m_Pending;
  bool m_bFlushPosted = false;
};
