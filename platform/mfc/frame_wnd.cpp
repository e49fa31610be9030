// CFrameWnd: the main window of a document, with its control bars laid
// out around the view, command routing through the active view and the
// document, and the idle update of the bars' command user interface.
#include "afximpl.h"
#include "afxext.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {
constexpr UINT kFrameClassStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
}  // namespace

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(kFrameClassStyle);
  return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                       LPCSTR menuName, DWORD exStyle, CCreateContext* context) {
  if (windowName) m_strTitle = windowName;
  createContext_ = context;
  const bool byDefault = rect.left == CW_USEDEFAULT;
  const BOOL ok = CreateEx(exStyle, className, windowName, style, byDefault ? CW_USEDEFAULT : rect.left,
                           byDefault ? CW_USEDEFAULT : rect.top, byDefault ? CW_USEDEFAULT : rect.right - rect.left,
                           byDefault ? CW_USEDEFAULT : rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                           nullptr, context);
  createContext_ = nullptr;
  return ok;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = id;
  CString strings;
  strings.LoadString(id);
  const int end = strings.Find('\n');
  m_strTitle = end < 0 ? strings : strings.Left(end);
  if (!Create(nullptr, m_strTitle, style, rectDefault, parent, nullptr, 0, context)) return FALSE;
  if (HICON icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id))) SetIcon(icon, TRUE);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
  if (!context) context = createContext_;
  if (!OnCreateClient(cs, context)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (!context || !context->m_pNewViewClass) return nullptr;
  CObject* object = context->m_pNewViewClass->CreateObject();
  if (!object || !object->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete object;
    return nullptr;
  }
  auto* view = static_cast<CWnd*>(object);
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, id, context)) {
    // A view whose window never existed was not deleted by PostNcDestroy.
    if (!view->m_hWnd) delete view;
    return nullptr;
  }
  return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  if (!m_pViewActive) {
    if (CWnd* pane = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
        pane && pane->IsKindOf(RUNTIME_CLASS(CView)))
      SetActiveView(static_cast<CView*>(pane), FALSE);
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
  OnUpdateFrameTitle(TRUE);
  if (makeVisible) ActivateFrame();
  (void)doc;
}

void CFrameWnd::ActivateFrame(int command) {
  if (command == -1) {
    CWinApp* app = AfxGetApp();
    command = app && app->m_pMainWnd == this ? app->m_nCmdShow : SW_SHOW;
    if (command == SW_HIDE || command == SW_SHOWDEFAULT) command = SW_SHOW;
  }
  ShowWindow(command);
  ::SetForegroundWindow(m_hWnd);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  CString title = m_strTitle;
  if (addToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc && !doc->GetTitle().IsEmpty())
    title = doc->GetTitle() + " - " + m_strTitle;
  SetWindowText(title);
}

void CFrameWnd::SetActiveView(CView* view, BOOL) { m_pViewActive = view; }

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

CWnd* CFrameWnd::GetMessageBar() { return CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR)); }

void CFrameWnd::SetMessageText(LPCSTR text) {
  CWnd* bar = GetMessageBar();
  if (bar && bar->IsKindOf(RUNTIME_CLASS(CStatusBar)))
    static_cast<CStatusBar*>(bar)->SetPaneText(0, text);
  else if (bar)
    bar->SetWindowText(text);
}

void CFrameWnd::SetMessageText(UINT id) {
  CString text;
  text.LoadString(id);
  SetMessageText(text);
}

void CFrameWnd::ShowControlBar(CWnd* bar, BOOL show, BOOL) {
  if (!bar) return;
  bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
  RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  int top = client.top, bottom = client.bottom;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    CWnd* wnd = CWnd::FromHandlePermanent(child);
    // The bar's own style: the frame itself may not be shown yet.
    if (!wnd || !wnd->IsKindOf(RUNTIME_CLASS(CControlBar)) || !(wnd->GetStyle() & WS_VISIBLE)) continue;
    auto* bar = static_cast<CControlBar*>(wnd);
    const int height = bar->CalcHeight();
    if (bar->GetBarStyle() & CBRS_ALIGN_BOTTOM) {
      bottom -= height;
      bar->MoveWindow(client.left, bottom, client.Width(), height);
    } else {
      bar->MoveWindow(client.left, top, client.Width(), height);
      top += height;
    }
  }
  if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
    ::MoveWindow(pane, client.left, top, client.Width(), std::max(bottom - top, 0), TRUE);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this && !app->SaveAllModified()) return;
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  m_pViewActive = nullptr;
  CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy() {
  // The main window's end is the end of its thread.
  CWinThread* thread = AfxGetThread();
  CWinApp* app = AfxGetApp();
  bool wasMain = false;
  if (thread && thread->m_pMainWnd == this) {
    thread->m_pMainWnd = nullptr;
    wasMain = true;
  }
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    wasMain = true;
  }
  if (wasMain) ::PostQuitMessage(0);
  delete this;
}

BOOL CFrameWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // The active view (and through it the document), the frame, the
  // application.
  if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, ui)) return TRUE;
  if (CWnd::OnCmdMsg(id, code, ui)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, ui);
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    CWnd* wnd = CWnd::FromHandlePermanent(child);
    if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CControlBar))) static_cast<CControlBar*>(wnd)->OnUpdateCmdUI(this, TRUE);
  }
}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_IDLEUPDATECMDUI) {
    *result = 0;
    OnIdleUpdateCmdUI();
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}
