// CLogMessage: the log pane.  Trace lines arrive on whichever thread wrote
// them; they are gathered here and appended on the pane's own thread.
#include "LogMessage.h"

#include "resource.h"
#include "suite/trace.h"

// Buffers trace lines from the "debug" channel and drains them into a rich edit through a posted
// message. OnTraceLine appends to m_Pending and posts kFlushMessage unless one is already on its
// way; OnFlush takes the whole buffer at once. m_PendingLock guards the buffer and the posted
// flag. The listener is registered in OnInitialUpdate and removed in OnDestroy, or in the
// destructor if it is still registered then.
IMPLEMENT_DYNCREATE(CLogMessage, CView)

namespace {
constexpr UINT kFlushMessage = WM_APP + 0x121;
// The pane's font: thin "MS Sans Serif", default character set, Swiss.
constexpr int kThinWeight = 100;
constexpr BYTE kDefaultCharset = 1;
constexpr BYTE kSwissFamily = 0x20;
}

CLogMessage::CLogMessage() { MapMessage(kFlushMessage, &CLogMessage::OnFlush); }

CLogMessage::~CLogMessage() {
  if (m_nListener) suite::trace::RemoveListener(m_nListener);
}

void CLogMessage::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CRect client;
  GetClientRect(&client);
  m_RichEdit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, client, this,
                    IDC_LOG_TEXT);
  m_Font.CreateFont(8, 0, 0, 0, kThinWeight, FALSE, FALSE, 0, kDefaultCharset, 0, 0, 0, kSwissFamily, "MS Sans Serif");
  m_RichEdit.SetFont(m_Font);
  // Registered after the edit exists; the zero test keeps a second initial update from adding
  // another listener.
  if (!m_nListener) m_nListener = suite::trace::AddListener(&CLogMessage::OnTraceLine, this);
}

void CLogMessage::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  // A size message can come before OnInitialUpdate has made the edit.
  if (m_RichEdit.m_hWnd) m_RichEdit.MoveWindow(0, 0, cx, cy);
}

void CLogMessage::OnDestroy() {
  if (m_nListener) suite::trace::RemoveListener(m_nListener);
  m_nListener = 0;
  CView::OnDestroy();
}

void CLogMessage::OnTraceLine(void* context, std::string_view channel, std::string_view text) {
  if (channel != "debug") return;
  auto* self = static_cast<CLogMessage*>(context);
  std::lock_guard<std::mutex> lock(self->m_PendingLock);
  self->m_Pending.append(text);
  // Text "a" is stored as "a\r\n", while "a\n" stays as it is.
  if (self->m_Pending.empty() || self->m_Pending.back() != '\n') self->m_Pending += "\r\n";
  // Three lines arriving before the pane's thread runs cost one message.
  if (!self->m_bFlushPosted && self->m_hWnd) {
    self->m_bFlushPosted = true;
    ::PostMessageA(self->m_hWnd, kFlushMessage, 0, 0);
  }
}

LRESULT CLogMessage::OnFlush(WPARAM, LPARAM) {
  std::string lines;
  {
    std::lock_guard<std::mutex> lock(m_PendingLock);
    lines.swap(m_Pending);
    // Cleared in the same hold as the swap, so a line arriving later posts a new flush.
    m_bFlushPosted = false;
  }
  if (lines.empty() || !m_RichEdit.m_hWnd) return 0;
  m_strText += lines.c_str();
  const LONG end = m_RichEdit.GetTextLength();
  // An empty selection at the end makes ReplaceSel append.
  m_RichEdit.SetSel(end, end);
  m_RichEdit.ReplaceSel(lines.c_str());
  return 0;
}
