// CStatusBar: the panes of text at the bottom of a frame.  The first pane
// is also the bar's window text, so that a reader of another thread sees
// the message line.
#include "afxext.h"
#include "afximpl.h"
#include "suite/window_observer.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

LPCSTR BarClass(LPCSTR name) {
  WNDCLASSA existing;
  if (!GetClassInfoA(nullptr, name, &existing)) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = AfxWndProc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  return name;
}

// Control-bar styles live in the low word, which belongs to the class.
DWORD WindowStyle(DWORD style) { return (style & 0xFFFF0000u & ~CBRS_GRIPPER) | WS_CHILD; }

// The class library's own texts of the keyboard indicators, for programs
// whose string tables do not carry them.
bool StandardIndicator(UINT id, CString& text) {
  switch (id) {
    case ID_INDICATOR_CAPS: text = "CAP"; return true;
    case ID_INDICATOR_NUM: text = "NUM"; return true;
    case ID_INDICATOR_SCRL: text = "SCRL"; return true;
    case ID_INDICATOR_OVR: text = "OVR"; return true;
    case ID_INDICATOR_REC: text = "REC"; return true;
    default: return false;
  }
}

}  // namespace

LPCSTR AfxBarClass(LPCSTR name) { return BarClass(name); }

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, id); }

BOOL CStatusBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id) {
  m_dwStyle = style & 0xFFFFu;
  if (!(m_dwStyle & CBRS_ALIGN_ANY)) m_dwStyle |= CBRS_ALIGN_BOTTOM;
  if (!CWnd::CreateEx(0, BarClass(STATUSBAR_CLASS), "", WindowStyle(style), 0, 0, 0, CalcHeight(),
                      parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    panes_.clear();
    for (int i = 0; i < count; ++i) {
      CString text;
      if (ids[i] != ID_SEPARATOR && !text.LoadString(ids[i]) && !StandardIndicator(ids[i], text)) return FALSE;
      panes_.emplace_back(ids[i], text);
    }
  }
  ::SetWindowTextA(m_hWnd, count > 0 ? GetPaneText(0).GetString() : "");
  suite::user::NotifyWindowChange(m_hWnd, suite::user::WindowChange::content);
  return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0) return FALSE;
    // A bar without indicators has its one message pane.
    if (panes_.empty() && index == 0) panes_.emplace_back(ID_SEPARATOR, CString());
    if (static_cast<size_t>(index) >= panes_.size()) return FALSE;
    if (panes_[static_cast<size_t>(index)].second == (text ? text : "")) return TRUE;
    panes_[static_cast<size_t>(index)].second = text;
  }
  if (index == 0) ::SetWindowTextA(m_hWnd, text);
  suite::user::NotifyWindowChange(m_hWnd, suite::user::WindowChange::content);
  return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (index < 0 || static_cast<size_t>(index) >= panes_.size()) return CString();
  return panes_[static_cast<size_t>(index)].second;
}

int CStatusBar::CommandToIndex(UINT id) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].first == id) return static_cast<int>(i);
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  return index >= 0 && static_cast<size_t>(index) < panes_.size() ? panes_[static_cast<size_t>(index)].first : 0;
}

int CStatusBar::GetCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(panes_.size());
}

std::vector<std::string> CStatusBar::PaneTexts() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> texts;
  for (const auto& [id, text] : panes_) texts.push_back(text.str());
  return texts;
}
