// The class library's core: module state and the current resource module,
// command targets with their handler tables, CWnd, dialogs with data
// exchange, user-interface threads, the application, frames, documents,
// views and their template, message boxes.
//
// Message maps are plain C++: a class registers its handlers in its
// constructor (MapMessage, MapCommand, MapUpdateCommandUI, MapControl,
// MapNotify, MapThreadMessage); the common messages also have virtual
// handlers (OnCreate, OnDestroy, OnSize, OnTimer ...).  A derived class's
// entries win over its bases'.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <windows.h>

#include "afx.h"
#include "suite/modules.h"

class CWnd;
class CWinApp;
class CWinThread;
class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class CCmdUI;
class CMenu;

// Messages the class library adds.
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_KICKIDLE 0x036A

// Standard command and resource identifiers.
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP 0xE146
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDS_APP_TITLE 0xE000
#define ID_SEPARATOR 0
#define ID_INDICATOR_CAPS 0xE700
#define ID_INDICATOR_NUM 0xE701
#define ID_INDICATOR_SCRL 0xE702
#define ID_INDICATOR_OVR 0xE703
#define ID_INDICATOR_REC 0xE704

// Command-routing codes (OnCmdMsg).
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// Frame styles.
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L

// Settings of the class library the programs make at start: controls are
// always contained and always three-dimensional here.
inline void AfxEnableControlContainer() {}

// ---------------------------------------------------------------------------
// Geometry helpers.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT
  explicit CPoint(LPARAM lParam) : POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))} {}
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx, int cy) : SIZE{cx, cy} {}
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void DeflateRect(int dx, int dy) { left += dx, right -= dx, top += dy, bottom -= dy; }
  operator LPRECT() { return this; }  // NOLINT
  operator const RECT*() const { return this; }  // NOLINT
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// ---------------------------------------------------------------------------
// Module state: which module's resources the class library reads, and the
// application.  Each module that links the library has its own; a library's
// exports switch to theirs with AFX_MANAGE_STATE(AfxGetStaticModuleState()).
struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  CWinApp* m_pCurrentWinApp = nullptr;
  LPCSTR m_lpszCurrentAppName = nullptr;
};

// The calling thread's current module state (the program's by default).
AFX_MODULE_STATE* AfxGetModuleState();
// The state of the module `anchor` lies in, made on first use.
AFX_MODULE_STATE* AfxModuleStateOf(const void* anchor);
namespace afx_detail {
// One per module: its address tells AfxGetStaticModuleState which module
// the caller's code is in.
[[maybe_unused]] static const char kModuleAnchor = 0;
}  // namespace afx_detail
inline AFX_MODULE_STATE* AfxGetStaticModuleState() { return AfxModuleStateOf(&afx_detail::kModuleAnchor); }

// Makes `state` current for its scope.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* previous_;
};
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 _ctlState(state)

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();

// ---------------------------------------------------------------------------
// Command targets: the handler tables and command routing.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  ~CCmdTarget() override;

  // Routes command `id` (code CN_COMMAND) or its update (CN_UPDATE_COMMAND_UI,
  // `ui` set) to this object's tables; TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui);

  // The hourglass while a long step runs on the user-interface thread;
  // nests.  The desktop keeps the count (nothing is drawn).
  void BeginWaitCursor();
  void EndWaitCursor();

 protected:
  CCmdTarget() = default;

  template <class T>
  void MapCommand(UINT id, void (T::*fn)()) {
    commands_.push_back({id, id, [this, fn](UINT) { (static_cast<T*>(this)->*fn)(); }});
  }
  template <class T>
  void MapCommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
    commands_.push_back({first, last, [this, fn](UINT id) { (static_cast<T*>(this)->*fn)(id); }});
  }
  void MapCommand(UINT id, std::function<void()> fn) {
    commands_.push_back({id, id, [fn = std::move(fn)](UINT) { fn(); }});
  }
  template <class T>
  void MapUpdateCommandUI(UINT id, void (T::*fn)(CCmdUI*)) {
    updates_.push_back({id, [this, fn](CCmdUI* ui) { (static_cast<T*>(this)->*fn)(ui); }});
  }
  void MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> fn) { updates_.push_back({id, std::move(fn)}); }

 private:
  struct CommandEntry {
    UINT first, last;
    std::function<void(UINT)> fn;
  };
  struct UpdateEntry {
    UINT id;
    std::function<void(CCmdUI*)> fn;
  };
  std::vector<CommandEntry> commands_;
  std::vector<UpdateEntry> updates_;
};

// The wait cursor for the life of the object.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore() {}
};
// How many wait cursors are up on the calling thread's machine.
int AfxWaitCursorCount();

// The state a command's user interface takes (a toolbar button, a menu
// item), set by the command's update handler.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CWnd* m_pOther = nullptr;  // the bar the item lives on
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetText(LPCSTR text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks `target` for the state; with no handler anywhere and
  // `disableIfNoHandler`, the item is disabled.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  // What the handler asked for (read by the bar after DoUpdate).
  BOOL m_bEnabled = TRUE;
  int m_nCheck = -1;
};

// ---------------------------------------------------------------------------
class CDataExchange;
struct CCreateContext;

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }  // NOLINT
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object of a window: its own when it has one, else a temporary
  // that lives until the window is destroyed.  Null for a null handle.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes the window's messages through this object (controls of a
  // dialog, DDX_Control).
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      CCreateContext* context = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  // After WM_NCDESTROY; frames and views delete themselves here.
  virtual void PostNcDestroy();

  // Message handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called by the message loops for each posted message, from the window
  // it is for up through its parents; TRUE: handled, not dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The current message passed on to the default procedure.
  LRESULT Default();

  // Virtual handlers of the common messages; the defaults pass them on.
  virtual int OnCreate(LPCREATESTRUCT cs);
  virtual void OnDestroy();
  virtual void OnNcDestroy();
  virtual void OnClose();
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnSetFocus(CWnd* old);
  virtual void OnKillFocus(CWnd* next);
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnLButtonDblClk(UINT flags, CPoint point);
  virtual void OnRButtonDown(UINT flags, CPoint point);
  virtual void OnRButtonUp(UINT flags, CPoint point);
  virtual void OnContextMenu(CWnd* wnd, CPoint point);
  virtual void OnNcLButtonDown(UINT hitTest, CPoint point);
  virtual void OnSysCommand(UINT id, LPARAM lParam);
  virtual BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(HDC dc);

  // Window operations (the Windows functions on m_hWnd).
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const;
  BOOL IsIconic() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  void SetWindowText(LPCSTR text);
  int GetWindowText(LPSTR text, int size) const;
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  void SetDlgItemText(int id, LPCSTR text);
  int GetDlgItemText(int id, CString& text) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  BOOL SetForegroundWindow();
  static CWnd* GetForegroundWindow();
  CWnd* SetActiveWindow();
  CWnd* SetCapture();
  CWnd* GetParent() const;
  CWnd* GetOwner() const;
  CWnd* GetTopLevelParent() const;
  CFrameWnd* GetParentFrame() const;
  CWnd* GetWindow(UINT relation) const;
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ScreenToClient(LPPOINT point) const;
  void ScreenToClient(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  // The insert-after windows of SetWindowPos.
  static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  // Centres on `alternate`, else on the owner (or parent), else the screen.
  void CenterWindow(CWnd* alternate = nullptr);
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  BOOL SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags);
  void UpdateWindow() {}
  void Invalidate(BOOL erase = TRUE) {}
  void RedrawWindow() {}
  BOOL IsChild(const CWnd* wnd) const;
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  void SetFont(HFONT font, BOOL redraw = TRUE);
  void DragAcceptFiles(BOOL accept = TRUE) {}
  // The window menu (the system menu of the caption); null when the window
  // has none.
  CMenu* GetSystemMenu(BOOL revert) const;
  // The menu bar (null: none, as a frame without a menu has).
  CMenu* GetMenu() const;
  BOOL SetMenu(CMenu* menu);
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

  // Data exchange between the controls and the members (DoDataExchange);
  // FALSE when a validation failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);

  // Runs a modal loop until EndModalLoop; returns its result.
  int RunModalLoop(DWORD flags = 0);
  virtual void EndModalLoop(int result);
  BOOL ContinueModal() const { return m_bContinueModal; }

  // Sends WM_IDLEUPDATECMDUI to this window and its descendants.
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);

 protected:
  template <class T>
  void MapMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    messages_.push_back({message, [this, fn](WPARAM w, LPARAM l) { return (static_cast<T*>(this)->*fn)(w, l); }});
  }
  template <class T>
  void MapMessage(UINT message, void (T::*fn)(WPARAM, LPARAM)) {
    messages_.push_back({message, [this, fn](WPARAM w, LPARAM l) {
                           (static_cast<T*>(this)->*fn)(w, l);
                           return LRESULT{0};
                         }});
  }
  void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> fn) {
    messages_.push_back({message, std::move(fn)});
  }
  // A control notification in WM_COMMAND (BN_CLICKED, CBN_SELCHANGE, EN_CHANGE ...).
  template <class T>
  void MapControl(UINT code, UINT id, void (T::*fn)()) {
    controls_.push_back({code, id, [this, fn]() { (static_cast<T*>(this)->*fn)(); }});
  }
  void MapControl(UINT code, UINT id, std::function<void()> fn) { controls_.push_back({code, id, std::move(fn)}); }
  // A WM_NOTIFY notification (NM_DBLCLK, LVN_COLUMNCLICK ...).
  template <class T>
  void MapNotify(UINT code, UINT id, void (T::*fn)(NMHDR*, LRESULT*)) {
    notifies_.push_back({code, id, [this, fn](NMHDR* n, LRESULT* r) { (static_cast<T*>(this)->*fn)(n, r); }});
  }
  void MapNotify(UINT code, UINT id, std::function<void(NMHDR*, LRESULT*)> fn) {
    notifies_.push_back({code, id, std::move(fn)});
  }
  // A notification this control sends its parent, handled by the control
  // itself when the parent has no handler (a list view's column click).
  template <class T>
  void MapNotifyReflect(UINT code, void (T::*fn)(NMHDR*, LRESULT*)) {
    notifies_.push_back({code, kReflected, [this, fn](NMHDR* n, LRESULT* r) { (static_cast<T*>(this)->*fn)(n, r); }});
  }
  void MapNotifyReflect(UINT code, std::function<void(NMHDR*, LRESULT*)> fn) {
    notifies_.push_back({code, kReflected, std::move(fn)});
  }
  static constexpr UINT kReflected = 0xFFFFFFFFu;

  // The procedure the window had before this object took it over.
  WNDPROC m_pfnSuper = nullptr;
  BOOL m_bContinueModal = FALSE;
  int m_nModalResult = 0;

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct AfxWindowMap;
  struct MessageEntry {
    UINT message;
    std::function<LRESULT(WPARAM, LPARAM)> fn;
  };
  struct ControlEntry {
    UINT code, id;
    std::function<void()> fn;
  };
  struct NotifyEntry {
    UINT code, id;
    std::function<void(NMHDR*, LRESULT*)> fn;
  };
  std::vector<MessageEntry> messages_;
  std::vector<ControlEntry> controls_;
  std::vector<NotifyEntry> notifies_;
  BOOL OnStandardMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL OnReflectedNotify(NMHDR* header, LRESULT* result);
  // The special insert-after handles (wndTopMost ...).
  explicit CWnd(HWND special) : m_hWnd(special) {}
};

// The procedure of every window the class library creates or subclasses.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Registers (once) and returns a window class name for the library's
// windows: "AfxWnd" for plain windows, "AfxFrameOrView" for frames and views.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
// The message loop's pre-translation: the windows from msg->hwnd up to (not
// past) `stop`, then the thread.  TRUE when one of them handled it.
BOOL AfxPreTranslateMessage(MSG* msg);
// One message through the pre-translation and dispatch; FALSE on WM_QUIT.
BOOL AfxPumpMessage();

// ---------------------------------------------------------------------------
// Small GDI objects: what the Parts create (fonts, bitmaps, palettes) is
// kept by description; nothing is drawn.
typedef void* HGDIOBJ;

class CGdiObject : public CObject {
 public:
  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  BOOL DeleteObject();
  ~CGdiObject() override;
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCSTR faceName);
  BOOL CreatePointFont(int pointSize, LPCSTR faceName, HDC dc = nullptr);
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  CString m_strFace;
  int m_nHeight = 0;
  int m_nWeight = 0;
};

class CBitmap : public CGdiObject {
 public:
  BOOL LoadBitmap(UINT id);
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
};

class CDC {
 public:
  HDC m_hDC = nullptr;
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC();
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;

 private:
  HWND hwnd_;
};

// ---------------------------------------------------------------------------
// Dialog data exchange.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  // Ends the exchange (the Fail exception of the class library, caught by
  // UpdateData).
  [[noreturn]] void Fail();
  int m_idLastControl = 0;
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
// The selected index of a combo box (-1: none).
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// The text of the selection of a combo box; on load, selects the item that
// begins with it.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);

// ---------------------------------------------------------------------------
// Dialogs from templates of the current resource module.
class CDialog : public CWnd {
  // The window-class form of Create stays hidden, as in the class library.
  using CWnd::Create;
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);

  // Modal: returns the EndDialog code, or -1 when the dialog cannot be made.
  virtual INT_PTR DoModal();
  // Modeless.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
  void EndDialog(int result);
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

  UINT m_nIDHelp = 0;
  LPCSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void PostNcDestroy() override {}
};

// ---------------------------------------------------------------------------
// Threads.
typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  ~CWinThread() override;

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  CWnd* m_pMainWnd = nullptr;
  CWnd* m_pActiveWnd = nullptr;
  operator HANDLE() const { return m_hThread; }  // NOLINT

  // Starts the thread (suspended with CREATE_SUSPENDED); it runs
  // InitInstance, then Run when that returns TRUE, then ExitInstance.
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) const;
  int GetThreadPriority() const;
  BOOL SetThreadPriority(int priority);
  DWORD SuspendThread();
  DWORD ResumeThread();

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The message loop: thread messages go to the MapThreadMessage handlers,
  // window messages through PreTranslateMessage to their windows; OnIdle
  // runs when the queue is empty.  Returns ExitInstance's result.
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PumpMessage();
  virtual CWnd* GetMainWnd();
  virtual void Delete();

  // The exit code Run takes from WM_QUIT.
  int m_nExitCode = 0;

 protected:
  template <class T>
  void MapThreadMessage(UINT message, void (T::*fn)(WPARAM, LPARAM)) {
    threadMessages_.push_back({message, [this, fn](WPARAM w, LPARAM l) { (static_cast<T*>(this)->*fn)(w, l); }});
  }
  void MapThreadMessage(UINT message, std::function<void(WPARAM, LPARAM)> fn) {
    threadMessages_.push_back({message, std::move(fn)});
  }
  BOOL DispatchThreadMessage(const MSG& msg);

 private:
  friend DWORD WINAPI AfxThreadEntry(LPVOID);
  struct ThreadMessageEntry {
    UINT message;
    std::function<void(WPARAM, LPARAM)> fn;
  };
  std::vector<ThreadMessageEntry> threadMessages_;
  AFX_THREADPROC proc_ = nullptr;
  LPVOID param_ = nullptr;
  AFX_MODULE_STATE* moduleState_ = nullptr;
};

// A worker (proc) or user-interface thread (a CWinThread class with
// dynamic creation).  The object deletes itself when the thread ends
// unless m_bAutoDelete is cleared.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
void AfxEndThread(UINT exitCode, BOOL deleteThread = TRUE);

// ---------------------------------------------------------------------------
// The command line, parsed parameter by parameter.
class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 } m_nShellCommand =
      FileNew;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  CString m_strFileName;

  // Called for each parameter: `flag` when it began with '/' or '-' (the
  // character already removed), `last` for the final one.
  virtual void ParseParam(LPCSTR param, BOOL flag, BOOL last);
};

// ---------------------------------------------------------------------------
class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  LPCSTR m_pszProfileName = nullptr;
  LPCSTR m_lpCmdLine = "";
  int m_nCmdShow = SW_SHOWNORMAL;
  HINSTANCE m_hInstance = nullptr;
  UINT m_nMaxMRU = 0;

  BOOL InitInstance() override;
  int ExitInstance() override;
  int Run() override;
  BOOL OnIdle(LONG count) override;
  BOOL PumpMessage() override;

  // Settings of an older class library; kept for the programs that call them.
  BOOL Enable3dControls() { return TRUE; }
  BOOL Enable3dControlsStatic() { return TRUE; }
  // Settings go under HKEY_CURRENT_USER\Software\<key>\<application>.
  void SetRegistryKey(LPCSTR key);
  void SetRegistryKey(UINT keyId);
  void LoadStdProfileSettings(UINT maxMRU = 4);
  UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
  BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
  CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
  BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);

  // Splits m_lpCmdLine (quotes group words) and hands each parameter to
  // info.ParseParam.
  void ParseCommandLine(CCommandLineInfo& info);
  // FileNew: a new document from the first template (frame and view made).
  BOOL ProcessShellCommand(CCommandLineInfo& info);
  void AddDocTemplate(CDocTemplate* docTemplate);
  virtual void OnFileNew();
  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(LPCSTR name) const;
  HCURSOR LoadStandardCursor(LPCSTR name) const;
  virtual BOOL SaveAllModified() { return TRUE; }
  virtual int DoMessageBox(LPCSTR text, UINT type, UINT helpId);

 private:
  std::vector<std::unique_ptr<CDocTemplate>> templates_;
  CString registryKey_;
  CString appName_;
  CString profileName_;
};

// Runs the application of the calling thread's module: InitInstance, then
// Run when that returns TRUE (else ExitInstance); returns the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);

// Makes SIGTERM and SIGINT the program's normal close: WM_CLOSE to the
// application's main window, delivered by the calling (application) thread
// once that window exists.  Call it first in main, before any thread
// starts; later calls do nothing.
void AfxHandleTerminationRequests();
// Whether a termination request is waiting for the main window.
BOOL AfxTerminationRequested();

// The window that owns a new modal dialog or box: `parent`'s top-level
// window, else the main window (else the thread's active window), or the
// modal popup in front of it.
HWND AfxGetSafeOwner(HWND parent);

// Message boxes through the application: caption = the application's
// name, owner = the main window (none when there is none).
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = (UINT)-1);

// ---------------------------------------------------------------------------
// Documents, views and frames.
class CDocument : public CCmdTarget {
  DECLARE_DYNCREATE(CDocument)

 public:
  CDocument();
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCSTR title);
  const CString& GetPathName() const { return m_strPathName; }
  virtual BOOL OnNewDocument();
  virtual void DeleteContents() {}
  virtual void OnCloseDocument();
  void AddView(CView* view);
  void RemoveView(CView* view);
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& pos) const;
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  CDocTemplate* m_pDocTemplate = nullptr;

 protected:
  CString m_strTitle;
  CString m_strPathName;
  BOOL m_bModified = FALSE;

 private:
  std::vector<CView*> views_;
};

// What a frame needs to make its view and tie it to the document.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)

 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
  virtual void OnDraw(CDC* dc) {}
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 protected:
  friend class CDocument;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  CDocument* m_pDocument = nullptr;
};

class CFrameWnd : public CWnd {
  // The window-class form of Create stays hidden, as in the class library.
  using CWnd::Create;
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd();
  ~CFrameWnd() override;

  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCSTR menuName = nullptr, DWORD exStyle = 0,
              CCreateContext* context = nullptr);
  // The frame of a document template: title and icon from resource `id`.
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  // Makes the view of the context (AFX_IDW_PANE_FIRST); the splitter
  // frames override it.
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  // Lays out the control bars (toolbar at the top, status bar at the
  // bottom) and gives the rest of the client area to the pane.
  virtual void RecalcLayout(BOOL notify = TRUE);

  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  CDocument* GetActiveDocument();
  // The status bar's first pane (the message line).
  void SetMessageText(LPCSTR text);
  void SetMessageText(UINT id);
  CWnd* GetMessageBar();
  void SetTitle(LPCSTR title) { m_strTitle = title; }
  CString GetTitle() const { return m_strTitle; }
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  void EnableDocking(DWORD) {}
  void ShowControlBar(CWnd* bar, BOOL show, BOOL delay);
  void ActivateFrame(int command = -1);

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  int OnCreate(LPCREATESTRUCT cs) override;

  // Updates the command user interface of every control bar (the idle
  // update of the message loops).
  void OnIdleUpdateCmdUI();

  static const CRect rectDefault;
  CString m_strTitle;
  UINT m_nIDHelp = 0;

 protected:
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  CView* m_pViewActive = nullptr;
  CCreateContext* createContext_ = nullptr;
};

// ---------------------------------------------------------------------------
class CDocTemplate : public CCmdTarget {
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

  CDocTemplate(UINT id, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  // The parts of the template's document string ("\n"-separated).
  BOOL GetDocString(CString& out, DocStringIndex index) const;
  virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;
  CDocument* CreateNewDocument();
  CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  void LoadTemplate();

  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  CString m_strDocStrings;
};

class CSingleDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
  ~CSingleDocTemplate() override;
  CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
  CDocument* GetDocument() const { return m_pOnlyDoc; }

  CDocument* m_pOnlyDoc = nullptr;
};

// The standard controls and menus.
#include "afxwin_controls.h"
