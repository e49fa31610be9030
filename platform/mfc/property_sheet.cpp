// CPropertySheet: a dialog window holding pages, one shown at a time, with
// the wizard's buttons (Back, Next or Finish, Cancel) and its header (the
// page's title and subtitle), or a sheet's OK, Cancel and Apply.
//
// Moving between pages: the page left is asked first (OnWizardNext or
// OnWizardBack, then OnKillActive); the page arrived at may decline
// (OnSetActive FALSE), and the wizard then goes on past it in the same
// direction.  When no page takes the activation the wizard stays.
#include <algorithm>

#include "afxdlgs.h"
#include "afximpl.h"

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {
constexpr int kHeaderHeight = 58;
constexpr int kButtonWidth = 75, kButtonHeight = 23, kMargin = 8;

HWND MakeChild(HWND parent, LPCSTR cls, LPCSTR text, DWORD style, int id, int x, int y, int cx, int cy) {
  return ::CreateWindowExA(0, cls, text, WS_CHILD | style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}
}  // namespace

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : parent_(parent) {
  caption_.LoadString(captionId);
  m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage) : caption_(caption), parent_(parent) {
  m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette,
                               HBITMAP header)
    : CPropertySheet(captionId, parent, selectPage) {
  m_psh.dwFlags |= PSH_WIZARD97;
  if (watermark) m_psh.dwFlags |= PSH_WATERMARK | PSH_USEHBMWATERMARK;
  if (palette) m_psh.dwFlags |= PSH_USEHPLWATERMARK;
  if (header) m_psh.dwFlags |= PSH_HEADER | PSH_USEHBMHEADER;
  m_psh.hbmWatermark = watermark;
  m_psh.hplWatermark = palette;
  m_psh.hbmHeader = header;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  const int index = GetPageIndex(page);
  if (index < 0) return;
  if (page->m_hWnd) page->DestroyWindow();
  pages_.erase(pages_.begin() + index);
  if (active_ == index) active_ = -1;
  else if (active_ > index) --active_;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

void CPropertySheet::SetTitle(LPCSTR title, UINT) {
  caption_ = title;
  if (m_hWnd) SetWindowText(title);
}

void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
BOOL CPropertySheet::IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0; }

BOOL CPropertySheet::Build(CWnd* parent, DWORD) {
  SIZE page{0, 0};
  for (CPropertyPage* p : pages_) {
    SIZE s;
    if (AfxTemplateSize(p->m_psp.hInstance, p->TemplateId(), &s)) {
      page.cx = std::max(page.cx, s.cx);
      page.cy = std::max(page.cy, s.cy);
    }
  }
  const bool wizard = IsWizard();
  const int top = wizard && (m_psh.dwFlags & PSH_HEADER) ? kHeaderHeight : 0;
  const int width = std::max(static_cast<int>(page.cx), 4 * (kButtonWidth + kMargin) + kMargin);
  const int height = top + page.cy + kButtonHeight + 2 * kMargin;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND owner = parent && parent != this ? parent->m_hWnd : nullptr;
  if (!CreateEx(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, WC_DIALOG, caption_,
                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, x, y, width, height, owner, nullptr))
    return FALSE;
  if (top > 0) {
    MakeChild(m_hWnd, WC_STATICA, "", 0, IDC_WIZARD_HEADER_TITLE, kMargin, kMargin, width - 2 * kMargin, 16);
    MakeChild(m_hWnd, WC_STATICA, "", 0, IDC_WIZARD_HEADER_SUBTITLE, 2 * kMargin, kMargin + 20,
              width - 3 * kMargin, 28);
  }
  const int by = height - kButtonHeight - kMargin;
  int bx = width - 4 * (kButtonWidth + kMargin);
  if (wizard) {
    MakeChild(m_hWnd, WC_BUTTONA, "< &Back", WS_VISIBLE | WS_TABSTOP, ID_WIZBACK, bx, by, kButtonWidth,
              kButtonHeight);
    bx += kButtonWidth;
    MakeChild(m_hWnd, WC_BUTTONA, "&Next >", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, ID_WIZNEXT, bx, by,
              kButtonWidth, kButtonHeight);
    MakeChild(m_hWnd, WC_BUTTONA, "Finish", WS_TABSTOP, ID_WIZFINISH, bx, by, kButtonWidth, kButtonHeight);
    bx += kButtonWidth + kMargin;
    MakeChild(m_hWnd, WC_BUTTONA, "Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, bx, by, kButtonWidth,
              kButtonHeight);
  } else {
    bx += kButtonWidth + kMargin;
    MakeChild(m_hWnd, WC_BUTTONA, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, bx, by, kButtonWidth,
              kButtonHeight);
    bx += kButtonWidth + kMargin;
    MakeChild(m_hWnd, WC_BUTTONA, "Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, bx, by, kButtonWidth,
              kButtonHeight);
    bx += kButtonWidth + kMargin;
    MakeChild(m_hWnd, WC_BUTTONA, "&Apply", WS_VISIBLE | WS_TABSTOP | WS_DISABLED, ID_APPLY_NOW, bx, by,
              kButtonWidth, kButtonHeight);
  }
  OnInitDialog();
  if (wizard) SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  const int start = std::clamp(static_cast<int>(m_psh.nStartPage), 0, std::max(GetPageCount() - 1, 0));
  if (!Activate(start, +1)) Activate(start, -1);
  return TRUE;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::Activate(int index, int step) {
  const bool wizard = IsWizard();
  const int top = wizard && (m_psh.dwFlags & PSH_HEADER) ? kHeaderHeight : 0;
  for (int i = index; i >= 0 && i < GetPageCount(); i += step) {
    CPropertyPage* page = pages_[static_cast<size_t>(i)];
    if (!page->m_hWnd) {
      // The page's template comes from the module current when it was made.
      HINSTANCE previous = AfxGetResourceHandle();
      AfxSetResourceHandle(page->m_psp.hInstance);
      const BOOL made = page->Create(page->m_psp.pszTemplate, this);
      AfxSetResourceHandle(previous);
      if (!made) return FALSE;
      const bool hideHeader = (page->m_psp.dwFlags & PSP_HIDEHEADER) != 0;
      ::SetWindowPos(page->m_hWnd, nullptr, 0, hideHeader ? 0 : top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    if (!page->OnSetActive()) continue;
    CPropertyPage* old = GetActivePage();
    if (old && old != page && old->m_hWnd) old->ShowWindow(SW_HIDE);
    active_ = i;
    ShowHeader(page);
    page->ShowWindow(SW_SHOW);
    return TRUE;
  }
  return FALSE;
}

void CPropertySheet::ShowHeader(CPropertyPage* page) {
  HWND title = ::GetDlgItem(m_hWnd, IDC_WIZARD_HEADER_TITLE);
  HWND subtitle = ::GetDlgItem(m_hWnd, IDC_WIZARD_HEADER_SUBTITLE);
  if (!title || !subtitle) return;
  const bool show = !(page->m_psp.dwFlags & PSP_HIDEHEADER);
  ::SetWindowTextA(title, page->m_strHeaderTitle);
  ::SetWindowTextA(subtitle, page->m_strHeaderSubTitle);
  ::ShowWindow(title, show ? SW_SHOWNA : SW_HIDE);
  ::ShowWindow(subtitle, show ? SW_SHOWNA : SW_HIDE);
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  wizardButtons_ = flags;
  if (!m_hWnd) return;
  HWND back = ::GetDlgItem(m_hWnd, ID_WIZBACK);
  HWND next = ::GetDlgItem(m_hWnd, ID_WIZNEXT);
  HWND finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
  if (!back || !next || !finish) return;
  ::EnableWindow(back, (flags & PSWIZB_BACK) != 0);
  const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  ::ShowWindow(next, finishing ? SW_HIDE : SW_SHOWNA);
  ::ShowWindow(finish, finishing || (m_psh.dwFlags & PSH_WIZARDHASFINISH) ? SW_SHOWNA : SW_HIDE);
  ::EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
  ::EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
  SendMessage(DM_SETDEFID, finishing ? ID_WIZFINISH : ID_WIZNEXT);
}

void CPropertySheet::Next() {
  CPropertyPage* page = GetActivePage();
  if (!page) return;
  const LRESULT to = page->OnWizardNext();
  if (to == -1) return;
  int target = active_ + 1;
  if (to != 0) {
    target = -1;
    for (int i = 0; i < GetPageCount(); ++i)
      if (pages_[static_cast<size_t>(i)]->TemplateId() == static_cast<UINT>(to)) target = i;
    if (target < 0) return;
  }
  if (!page->OnKillActive()) return;
  Activate(target, target >= active_ ? +1 : -1);
}

void CPropertySheet::Back() {
  CPropertyPage* page = GetActivePage();
  if (!page) return;
  const LRESULT to = page->OnWizardBack();
  if (to == -1) return;
  int target = active_ - 1;
  if (to != 0) {
    target = -1;
    for (int i = 0; i < GetPageCount(); ++i)
      if (pages_[static_cast<size_t>(i)]->TemplateId() == static_cast<UINT>(to)) target = i;
    if (target < 0) return;
  }
  if (!page->OnKillActive()) return;
  Activate(target, target <= active_ ? -1 : +1);
}

void CPropertySheet::Finish() {
  CPropertyPage* page = GetActivePage();
  if (page && !page->OnWizardFinish()) return;
  EndDialog(ID_WIZFINISH);
}

void CPropertySheet::Cancel() {
  CPropertyPage* page = GetActivePage();
  if (page && !page->OnQueryCancel()) return;
  for (CPropertyPage* p : pages_)
    if (p->m_hWnd) p->OnCancel();
  EndDialog(IDCANCEL);
}

void CPropertySheet::PressButton(int button) {
  switch (button) {
    case PSBTN_BACK:
      Back();
      break;
    case PSBTN_NEXT:
      Next();
      break;
    case PSBTN_FINISH:
      Finish();
      break;
    case PSBTN_OK:
      SendMessage(WM_COMMAND, IDOK);
      break;
    case PSBTN_CANCEL:
      Cancel();
      break;
    default:
      break;
  }
}

void CPropertySheet::EndDialog(int result) {
  result_ = result;
  if (modal_) {
    EndModalLoop(result);
    if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
  } else if (m_hWnd) {
    DestroyWindow();
  }
}

INT_PTR CPropertySheet::DoModal() {
  // A wizard that is the main window owns itself: no owner then.
  HWND owner = parent_ ? AfxGetSafeOwner(parent_->m_hWnd) : nullptr;
  if (!parent_) {
    CWnd* main = AfxGetMainWnd();
    if (main != this) owner = AfxGetSafeOwner(nullptr);
  }
  const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
  modal_ = true;
  result_ = IDCANCEL;
  INT_PTR result = -1;
  if (Build(owner ? CWnd::FromHandle(owner) : nullptr, 0)) {
    ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    if (RunModalLoop(0) != -1 || result_ != IDCANCEL) result = result_;
    if (m_hWnd) DestroyWindow();
  }
  modal_ = false;
  active_ = -1;
  if (ownerWasEnabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  return result;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD) {
  modal_ = false;
  if (!Build(parent ? parent : parent_, style)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_WIZBACK:
      Back();
      return TRUE;
    case ID_WIZNEXT:
      Next();
      return TRUE;
    case ID_WIZFINISH:
      Finish();
      return TRUE;
    case IDCANCEL:
      Cancel();
      return TRUE;
    case IDOK:
      if (IsWizard()) return TRUE;
      for (CPropertyPage* p : pages_)
        if (p->m_hWnd && !p->OnKillActive()) return TRUE;
      for (CPropertyPage* p : pages_)
        if (p->m_hWnd) p->OnApply();
      EndDialog(IDOK);
      return TRUE;
    default:
      return CWnd::OnCommand(wParam, lParam);
  }
}

BOOL CPropertySheet::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (CWnd::OnCmdMsg(id, code, ui)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, ui);
}

BOOL CPropertySheet::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case PSM_SETWIZBUTTONS:
      SetWizardButtons(static_cast<DWORD>(lParam));
      *result = 0;
      return TRUE;
    case PSM_PRESSBUTTON:
      PressButton(static_cast<int>(wParam));
      *result = 0;
      return TRUE;
    case PSM_SETCURSEL:
      *result = SetActivePage(static_cast<int>(wParam));
      return TRUE;
    case WM_CLOSE:
      Cancel();
      *result = 0;
      return TRUE;
    default:
      return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount() || !m_hWnd) return FALSE;
  return Activate(index, +1);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd || msg->message != WM_KEYDOWN) return FALSE;
  if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB)
    return ::IsDialogMessageA(m_hWnd, msg);
  return FALSE;
}
