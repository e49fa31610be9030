// CDialog: dialogs from templates of the current resource module, modal
// (a nested modal loop per dialog, so modal inside modal works) and
// modeless.
#include "afximpl.h"
#include "suite/resources.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_pParentWnd(parent) {
  m_nIDHelp = templateId;
}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
  HWND owner = AfxGetSafeOwner(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
  const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  if (ownerWasEnabled) ::EnableWindow(owner, FALSE);

  m_nModalResult = -1;
  INT_PTR result = -1;
  if (Create(m_lpszTemplateName, owner ? CWnd::FromHandle(owner) : nullptr)) {
    if (m_nModalResult == -1) {  // EndDialog in OnInitDialog ends it at once
      ShowWindow(SW_SHOW);
      result = RunModalLoop(0);
    }
    result = m_nModalResult;
  }
  if (ownerWasEnabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (m_hWnd) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    DestroyWindow();
  }
  if (owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCEA(templateId), parent); }

namespace {
thread_local CDialog* t_creatingDialog = nullptr;
}  // namespace

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
  m_lpszTemplateName = templateName;
  if (!m_pParentWnd) m_pParentWnd = parent;
  HINSTANCE resource = AfxGetResourceHandle();
  // The dialog manager makes the window; the creation hook of CreateEx is
  // not involved, so attach on the dialog's first message instead.
  CDialog* previous = t_creatingDialog;
  t_creatingDialog = this;
  HHOOK hook = SetWindowsHookExA(
      WH_CALLWNDPROC,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && t_creatingDialog && call->message == WM_NCCREATE &&
            !CWnd::FromHandlePermanent(call->hwnd)) {
          CDialog* dialog = t_creatingDialog;
          t_creatingDialog = nullptr;
          dialog->SubclassWindow(call->hwnd);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, GetCurrentThreadId());
  HWND hwnd = ::CreateDialogParamA(resource, templateName, parent ? parent->m_hWnd : nullptr, nullptr, 0);
  UnhookWindowsHookEx(hook);
  t_creatingDialog = previous;
  if (!hwnd) {
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return FALSE;
  }
  return m_hWnd == hwnd;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    CRect before;
    GetWindowRect(&before);
    // Mapped handlers first, as for any message.
    if (!CWnd::OnWndMsg(message, wParam, lParam, result)) *result = OnInitDialog();
    // A dialog its initialisation did not place is centred on its owner
    // (or the screen), as the class library does.
    CRect after;
    GetWindowRect(&after);
    if (m_hWnd && after == before && !(GetStyle() & WS_CHILD) && !(GetStyle() & DS_ABSALIGN)) CenterWindow();
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (CWnd::OnCmdMsg(id, code, ui)) return TRUE;
  if (code == CN_COMMAND && id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (code == CN_COMMAND && id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_bContinueModal) {
    EndModalLoop(result);
    ::ShowWindow(m_hWnd, SW_HIDE);
  } else if (m_hWnd) {
    ::EndDialog(m_hWnd, result);
  }
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  // IsDialogMessage dispatches what it takes, so only keys go through it.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB))
    return ::IsDialogMessageA(m_hWnd, msg);
  return FALSE;
}

void CDialog::NextDlgCtrl() const {
  if (HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE)) ::SetFocus(next);
}

void CDialog::PrevDlgCtrl() const {
  if (HWND prev = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE)) ::SetFocus(prev);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) ::SetFocus(control->m_hWnd);
}

void CDialog::SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }

bool AfxTemplateSize(HINSTANCE resource, UINT id, SIZE* size) {
  const suite::res::ModuleResources* resources = suite::res::Of(resource);
  const suite::res::DialogTemplate* t = resources ? resources->Dialog(static_cast<int>(id)) : nullptr;
  if (!t) return false;
  RECT r{0, 0, t->cx, t->cy};
  ::MapDialogRect(nullptr, &r);
  *size = SIZE{r.right, r.bottom};
  return true;
}
