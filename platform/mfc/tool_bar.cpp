// CToolBar: a row of buttons named by command identifiers, enabled by the
// commands' update handlers, with tooltips and fly-by texts from the
// string table ("fly-by text\ntooltip").  A click sends the command to the
// frame; hovering shows the fly-by text in the frame's message line.
#include "afxext.h"
#include "afximpl.h"
#include "suite/resources.h"
#include "suite/window_observer.h"

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

LPCSTR AfxBarClass(LPCSTR name);

namespace {
// Button and separator sizes around the images, and the bar's border.
constexpr int kButtonExtraWidth = 7, kButtonExtraHeight = 6, kSeparatorWidth = 8, kBorder = 2;
}  // namespace

CToolBar::CToolBar() = default;

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  return CreateEx(parent, TBSTYLE_FLAT, style, CRect(0, 0, 0, 0), id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id) {
  m_dwStyle = style & 0xFFFFu;
  if (!(m_dwStyle & CBRS_ALIGN_ANY)) m_dwStyle |= CBRS_ALIGN_TOP;
  const DWORD windowStyle = (style & 0xFFFF0000u & ~CBRS_GRIPPER) | WS_CHILD;
  if (!CWnd::CreateEx(0, AfxBarClass(TOOLBAR_CLASS), "", windowStyle, 0, 0, 0, CalcHeight(),
                      parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id) {
  const suite::res::ModuleResources* resources = suite::res::Of(AfxGetResourceHandle());
  const suite::res::ToolbarTemplate* t = resources ? resources->Toolbar(static_cast<int>(id)) : nullptr;
  if (!t) return FALSE;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (t->buttonWidth > 0) buttonWidth_ = t->buttonWidth + kButtonExtraWidth;
    if (t->buttonHeight > 0) buttonHeight_ = t->buttonHeight + kButtonExtraHeight;
  }
  if (!SetButtons(t->buttons.data(), static_cast<int>(t->buttons.size()))) return FALSE;
  if (m_hWnd) {
    CRect r;
    GetWindowRect(&r);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.Width(), CalcHeight(), SWP_NOMOVE | SWP_NOZORDER);
    if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
  }
  return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  std::vector<Button> buttons;
  for (int i = 0; i < count; ++i) {
    Button b;
    b.id = ids[i];
    if (b.id != ID_SEPARATOR) {
      CString text;
      text.LoadString(b.id);
      const int cut = text.Find('\n');
      b.flyBy = (cut < 0 ? text : text.Left(cut)).str();
      b.toolTip = cut < 0 ? std::string() : text.Mid(cut + 1).str();
    }
    buttons.push_back(std::move(b));
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    buttons_ = std::move(buttons);
  }
  if (m_hWnd) suite::user::NotifyWindowChange(m_hWnd, suite::user::WindowChange::content);
  return TRUE;
}

int CToolBar::GetCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(buttons_.size());
}

UINT CToolBar::GetItemID(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  return index >= 0 && static_cast<size_t>(index) < buttons_.size() ? buttons_[static_cast<size_t>(index)].id : 0;
}

int CToolBar::CommandToIndex(UINT id) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].id == id && id != ID_SEPARATOR) return static_cast<int>(i);
  return -1;
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
  std::lock_guard<std::mutex> guard(lock_);
  int x = kBorder;
  *rect = RECT{0, 0, 0, 0};
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const int width = buttons_[i].id == ID_SEPARATOR ? kSeparatorWidth : buttonWidth_;
    if (static_cast<int>(i) == index) {
      *rect = RECT{x, kBorder, x + width, kBorder + buttonHeight_};
      return;
    }
    x += width;
  }
}

int CToolBar::HitTest(POINT point) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    CRect r;
    GetItemRect(i, &r);
    if (r.PtInRect(point) && GetItemID(i) != ID_SEPARATOR) return i;
  }
  return -1;
}

BOOL CToolBar::IsButtonEnabled(UINT id) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Button& b : buttons_)
    if (b.id == id && id != ID_SEPARATOR) return b.enabled;
  return FALSE;
}

CString CToolBar::GetToolTipText(UINT id) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Button& b : buttons_)
    if (b.id == id) return CString(b.toolTip.c_str());
  return CString();
}

CString CToolBar::GetFlyByText(UINT id) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Button& b : buttons_)
    if (b.id == id) return CString(b.flyBy.c_str());
  return CString();
}

std::vector<CToolBar::Button> CToolBar::Buttons() const {
  std::lock_guard<std::mutex> guard(lock_);
  return buttons_;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  bool changed = false;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    const UINT id = GetItemID(i);
    if (id == ID_SEPARATOR) continue;
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_pOther = this;
    ui.DoUpdate(target, disableIfNoHandler);
    std::lock_guard<std::mutex> guard(lock_);
    Button& b = buttons_[static_cast<size_t>(i)];
    const int check = ui.m_nCheck < 0 ? b.check : ui.m_nCheck;
    if (b.enabled != static_cast<bool>(ui.m_bEnabled) || b.check != check) {
      b.enabled = ui.m_bEnabled;
      b.check = check;
      changed = true;
    }
  }
  if (changed) suite::user::NotifyWindowChange(m_hWnd, suite::user::WindowChange::content);
}

BOOL CToolBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      const int hit = HitTest(CPoint(lParam));
      if (hit >= 0 && IsButtonEnabled(GetItemID(hit))) {
        pressed_ = hit;
        ::SetCapture(m_hWnd);
      }
      *result = 0;
      return TRUE;
    }
    case WM_LBUTTONUP: {
      const int hit = HitTest(CPoint(lParam));
      const int pressed = pressed_;
      pressed_ = -1;
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      const UINT id = hit >= 0 ? GetItemID(hit) : 0;
      if (hit >= 0 && hit == pressed && IsButtonEnabled(id)) {
        HWND owner = ::GetParent(m_hWnd);
        ::SendMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        // The bar's states follow at once, as after any command.
        if (CFrameWnd* frame = GetParentFrame()) frame->OnIdleUpdateCmdUI();
      }
      *result = 0;
      return TRUE;
    }
    case WM_MOUSEMOVE: {
      // Fly-by: the message line shows the button's text while the mouse
      // is over it, and gets its own text back when it leaves.
      if (!(m_dwStyle & CBRS_FLYBY)) break;
      const int hit = HitTest(CPoint(lParam));
      CFrameWnd* frame = GetParentFrame();
      CWnd* bar = frame ? frame->GetMessageBar() : nullptr;
      if (!bar || !bar->IsKindOf(RUNTIME_CLASS(CStatusBar))) break;
      auto* status = static_cast<CStatusBar*>(bar);
      // What the program wrote meanwhile stays: only our own text is put back.
      const CString shown = status->GetPaneText(0);
      if (hit >= 0) {
        if (!flyByActive_ || shown != flyByText_) savedMessage_ = shown;
        flyByActive_ = true;
        flyByText_ = GetFlyByText(GetItemID(hit));
        status->SetPaneText(0, flyByText_);
      } else if (flyByActive_) {
        flyByActive_ = false;
        if (shown == flyByText_) status->SetPaneText(0, savedMessage_);
      }
      *result = 0;
      return TRUE;
    }
    case TB_BUTTONCOUNT:
      *result = GetCount();
      return TRUE;
    case TB_COMMANDTOINDEX:
      *result = CommandToIndex(static_cast<UINT>(wParam));
      return TRUE;
    case TB_GETITEMRECT:
      GetItemRect(static_cast<int>(wParam), reinterpret_cast<LPRECT>(lParam));
      *result = TRUE;
      return TRUE;
    case TB_ISBUTTONENABLED:
      *result = IsButtonEnabled(static_cast<UINT>(wParam));
      return TRUE;
    case TB_ENABLEBUTTON: {
      {
        std::lock_guard<std::mutex> guard(lock_);
        for (Button& b : buttons_)
          if (b.id == wParam) b.enabled = LOWORD(lParam) != 0;
      }
      suite::user::NotifyWindowChange(m_hWnd, suite::user::WindowChange::content);
      *result = TRUE;
      return TRUE;
    }
    default:
      break;
  }
  return CControlBar::OnWndMsg(message, wParam, lParam, result);
}
