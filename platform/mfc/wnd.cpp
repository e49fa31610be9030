// CWnd: the tie between a window and its object (the permanent map, the
// temporary objects of foreign windows, subclassing at creation), and the
// dispatch of messages to handler tables and virtual handlers.
#include <mutex>
#include <unordered_map>

#include "afximpl.h"
#include "suite/window_observer.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// The arguments of one message being handled, kept so that Default can pass them on unchanged.
struct CurrentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The object waiting for its window during CreateEx. AttachHook or AfxWndProc, whichever sees the
// window first, takes it and clears it. Being per thread, it keeps creations on different threads
// apart.
thread_local CWnd* t_pWndInit = nullptr;
// A stack, because a handler may send another message before it returns. The last entry belongs to
// the innermost handler on this thread.
thread_local std::vector<CurrentMessage> t_messages;
// The wParam of the last WM_QUIT taken by AfxPumpMessage, kept for CWinThread::PumpMessage and
// RunModalLoop.
thread_local int t_quitCode = 0;

}  // namespace

// Every object with a window, and the temporary objects FromHandle made for
// windows without one.  Shared by all threads: a test reads windows of a
// blocked user-interface thread.
struct AfxWindowMap {
  std::recursive_mutex lock;
  // Pointers only: the objects belong to whoever made them. Attach adds an entry and Detach
  // removes it.
  std::unordered_map<HWND, CWnd*> permanent;
  // Owned by the map. An entry goes when its window is destroyed or when Attach ties a permanent
  // object to the same handle.
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;

  static AfxWindowMap& Get() {
    static AfxWindowMap map;
    return map;
  }

  // Drops the temporary object of a destroyed window, so a handle value used again later does not
  // find the old one. Permanent objects are let go by AfxWndProc at WM_NCDESTROY instead.
  static void Forget(void*, HWND hwnd, suite::user::WindowChange change) {
    if (change != suite::user::WindowChange::destroyed) return;
    // Declared before the guard, so it is destroyed after the guard: the object's destructor runs
    // with the lock released.
    std::unique_ptr<CWnd> dropped;
    AfxWindowMap& m = Get();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto it = m.temporary.find(hwnd);
    if (it == m.temporary.end()) return;
    dropped = std::move(it->second);
    // With no handle the destructor returns at once and leaves the window alone.
    dropped->m_hWnd = nullptr;
    m.temporary.erase(it);
  }
};

namespace {

// The variable exists for its initializer, which registers the observer during static
// initialization.
const int forgetTemporaries = suite::user::AddWindowObserver(&AfxWindowMap::Forget, nullptr);

// Ties the object to a window whose class has its own procedure, such as a system control, where
// AfxWndProc would not be called by itself. A WH_CALLWNDPROC hook runs before the window
// procedure, so the object is in place in time to receive WM_NCCREATE.
LRESULT CALLBACK AttachHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && t_pWndInit && call->message == WM_NCCREATE && !CWnd::FromHandlePermanent(call->hwnd)) {
    CWnd* wnd = t_pWndInit;
    // Cleared before the subclassing, so that a child window created while this one is being set
    // up is not taken for the waiting object.
    t_pWndInit = nullptr;
    wnd->SubclassWindow(call->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// Window procedure of the library's own classes and of subclassed windows. It finds the object,
// records the message for Default, runs WindowProc and, after WM_NCDESTROY, parts the object from
// the window.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // Covers messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, when the hook has
  // not yet attached the object.
  if (!wnd && t_pWndInit) {
    wnd = t_pWndInit;
    t_pWndInit = nullptr;
    wnd->Attach(hwnd);
  }
  if (!wnd) return ::DefWindowProcA(hwnd, message, wParam, lParam);
  t_messages.push_back({hwnd, message, wParam, lParam});
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_messages.pop_back();
  // The last message a window gets. The map is asked again because a handler may have detached or
  // deleted the object; only the pointer is compared, so a dead object is not touched.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
    // Read before Detach, and the old procedure is put back through the hwnd parameter because
    // Detach clears m_hWnd.
    WNDPROC super = wnd->m_pfnSuper;
    wnd->Detach();
    if (super) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    wnd->m_pfnSuper = nullptr;
    // Must stay the last use of wnd, since an override may delete the object.
    wnd->PostNcDestroy();
  }
  return result;
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  // One class per style set is enough here: the brush, cursor and icon are
  // kept on the window instead.
  static std::mutex lock;
  // The returned text points into this map. Its entries are never erased, and an unordered_map
  // does not move its elements when it grows, so the pointers stay good.
  static std::unordered_map<UINT, std::string> names;
  std::lock_guard<std::mutex> guard(lock);
  auto it = names.find(classStyle);
  if (it != names.end()) return it->second.c_str();
  // CS_DBLCLKS, the default style of PreCreateWindow, gives the plain name; a style of 0 gives
  // "AfxWnd:0".
  std::string name = classStyle == CS_DBLCLKS ? "AfxWnd" : "AfxWnd:" + std::to_string(classStyle);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = classStyle | CS_GLOBALCLASS;
  wc.lpfnWndProc = AfxWndProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name.c_str();
  RegisterClassExA(&wc);
  // The name is moved only after the registration, because wc.lpszClassName points into it until
  // then.
  return names.emplace(classStyle, std::move(name)).first->second.c_str();
}

// ---------------------------------------------------------------------------
CWnd::CWnd() = default;

// Destroys the window only when this object is its permanent one and the calling thread owns it,
// as DestroyWindow requires. The derived parts are already gone here, so messages sent during the
// destruction reach the CWnd handlers and not the overrides.
CWnd::~CWnd() {
  if (!m_hWnd) return;
  if (FromHandlePermanent(m_hWnd) == this && ::IsWindow(m_hWnd) &&
      GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId()) {
    ::DestroyWindow(m_hWnd);
  }
  // A window that outlives its object gets its own procedure back.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this && m_pfnSuper) UnsubclassWindow();
  // Still set when the window was not destroyed above; a window that was destroyed has cleared it
  // through AfxWndProc.
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  AfxWindowMap& m = AfxWindowMap::Get();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  auto it = m.permanent.find(hwnd);
  return it == m.permanent.end() ? nullptr : it->second;
}

// Prefers the permanent object and otherwise makes a temporary one, or finds the one made earlier.
// A temporary pointer is good only until the window is destroyed or another object attaches to it,
// so it should not be stored.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  AfxWindowMap& m = AfxWindowMap::Get();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  if (auto it = m.permanent.find(hwnd); it != m.permanent.end()) return it->second;
  auto& slot = m.temporary[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    // Set directly, not through Attach: a temporary object must not enter the permanent map, and
    // its window keeps its own procedure.
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
  // An object holds one window at a time, and the check below keeps a window to one permanent
  // object.
  if (!hwnd || m_hWnd) return FALSE;
  AfxWindowMap& m = AfxWindowMap::Get();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  if (m.permanent.count(hwnd)) return FALSE;
  m.permanent[hwnd] = this;
  if (auto it = m.temporary.find(hwnd); it != m.temporary.end()) {
    // Cleared first so that destroying the temporary object does not act on the window.
    it->second->m_hWnd = nullptr;
    m.temporary.erase(it);
  }
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return nullptr;
  AfxWindowMap& m = AfxWindowMap::Get();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  // Erased only if the entry is this object's own, so a temporary object cannot remove the
  // permanent one of the same window.
  if (auto it = m.permanent.find(hwnd); it != m.permanent.end() && it->second == this) m.permanent.erase(it);
  m_hWnd = nullptr;
  return hwnd;
}

// Attaches before changing the procedure, so the first message that reaches AfxWndProc finds its
// object.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  // A window of the library's own classes already uses AfxWndProc. Storing that as m_pfnSuper
  // would make DefWindowProc call back into it without end, so it stays null.
  if (old != AfxWndProc) {
    m_pfnSuper = old;
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND control = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return control && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
  // The procedure is restored before Detach, which clears the handle needed here.
  if (m_pfnSuper && m_hWnd) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// Overrides may change cs before the window is created or return FALSE to stop it. A class name
// left null gets the library's default class.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  // CREATESTRUCT lists height before width and y before x, the reverse of this function's
  // parameters.
  CREATESTRUCT cs{param, AfxGetInstanceHandle(), idOrMenu, parent, height, width, y, x,
                  static_cast<LONG>(style), windowName, className, exStyle};
  if (!PreCreateWindow(cs)) {
    // A refused creation ends like a destroyed window, so an object that deletes itself in
    // PostNcDestroy is freed here too. Nothing may touch the object afterwards.
    PostNcDestroy();
    return FALSE;
  }
  t_pWndInit = this;
  // Installed for this thread and only for the length of the CreateWindowExA call.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, AttachHook, nullptr, GetCurrentThreadId());
  HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  UnhookWindowsHookEx(hook);
  // Normally taken already. If creation failed before any message arrived, this keeps the next
  // window on the thread from being tied to this object.
  t_pWndInit = nullptr;
  // Tested before any member is read, because an object that deletes itself is gone by now.
  if (!hwnd) {
    // A window that failed in WM_CREATE has been through PostNcDestroy.
    return FALSE;
  }
  return m_hWnd == hwnd;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // Turns the rectangle's corners into a size: left 10, top 20, right 110, bottom 70 gives a width
  // of 100 and a height of 50. For a child window the menu argument carries the control id.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  // The context travels as the creation parameter and reaches OnCreate in lpCreateParams.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// Called last for a window that is gone or was refused; does nothing here, so the object's owner
// frees it.
void CWnd::PostNcDestroy() {}

// ---------------------------------------------------------------------------
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Default processing runs only for messages nobody handled. A handler that still wants it calls
  // Default itself.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window goes on to its original procedure, which is what keeps a system control
  // working.
  if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived, whatever arguments the handler was given. Outside a message
// there is nothing to repeat and the answer is 0.
LRESULT CWnd::Default() {
  if (t_messages.empty()) return 0;
  const CurrentMessage& m = t_messages.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // Registered handlers come before commands, notifications and the virtual handlers, and the
  // newest wins. One that matches ends the search, so the virtual handler for that message is not
  // called.
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (it->message == message) {
      *result = it->fn(wParam, lParam);
      return TRUE;
    }
  }
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  return OnStandardMessage(message, wParam, lParam, result);
}

// Unpacks the parameters for the virtual handler of each listed message. TRUE means handled, even
// when the handler did no more than call Default.
BOOL CWnd::OnStandardMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const CPoint point(lParam);
  // Taken as signed, since positions may be negative: a low word of 0xFFF6 becomes -10. WM_SIZE
  // below uses the plain words, because a size is not negative.
  const auto lo = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
  const auto hi = static_cast<int>(static_cast<SHORT>(HIWORD(lParam)));
  const auto keyRepeat = static_cast<UINT>(LOWORD(lParam));
  const auto keyFlags = static_cast<UINT>(HIWORD(lParam));
  switch (message) {
    case WM_CREATE:
      *result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return TRUE;
    case WM_NCDESTROY:
      OnNcDestroy();
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_MOVE:
      OnMove(lo, hi);
      return TRUE;
    case WM_TIMER:
      OnTimer(wParam);
      return TRUE;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      return TRUE;
    case WM_SETFOCUS:
      OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return TRUE;
    case WM_KILLFOCUS:
      OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return TRUE;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam), keyRepeat, keyFlags);
      return TRUE;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wParam), keyRepeat, keyFlags);
      return TRUE;
    case WM_CHAR:
      OnChar(static_cast<UINT>(wParam), keyRepeat, keyFlags);
      return TRUE;
    case WM_MOUSEMOVE:
      OnMouseMove(static_cast<UINT>(wParam), point);
      return TRUE;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wParam), point);
      return TRUE;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wParam), point);
      return TRUE;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(static_cast<UINT>(wParam), point);
      return TRUE;
    case WM_RBUTTONDOWN:
      OnRButtonDown(static_cast<UINT>(wParam), point);
      return TRUE;
    case WM_RBUTTONUP:
      OnRButtonUp(static_cast<UINT>(wParam), point);
      return TRUE;
    case WM_CONTEXTMENU:
      OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point);
      return TRUE;
    case WM_NCLBUTTONDOWN:
      OnNcLButtonDown(static_cast<UINT>(wParam), point);
      return TRUE;
    case WM_SYSCOMMAND:
      OnSysCommand(static_cast<UINT>(wParam), lParam);
      return TRUE;
    case WM_COPYDATA:
      *result = OnCopyData(FromHandle(reinterpret_cast<HWND>(wParam)), reinterpret_cast<COPYDATASTRUCT*>(lParam));
      return TRUE;
    case WM_PAINT:
      OnPaint();
      return TRUE;
    case WM_ERASEBKGND:
      *result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // A nonzero lParam is a control's window: its handlers, matched by id and code, come first. Menu
  // and accelerator commands have lParam 0 and go straight to OnCmdMsg. An EN_CHANGE without a
  // handler returns FALSE and so gets default processing.
  if (lParam) {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      if (it->id == id && it->code == code) {
        it->fn();
        return TRUE;
      }
    }
    if (code != BN_CLICKED) return FALSE;  // only clicks are commands
  }
  return OnCmdMsg(id, CN_COMMAND, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  for (auto it = notifies_.rbegin(); it != notifies_.rend(); ++it) {
    // Reflected entries are skipped here, as they are for notifications this window sends as a
    // control, not for those of its children.
    if (it->code == header->code && it->id != kReflected && it->id == header->idFrom) {
      it->fn(header, result);
      return TRUE;
    }
  }
  // With no handler in the parent, the control's own object gets its turn. Only permanent objects
  // are asked, since a temporary one has no handlers registered.
  CWnd* child = FromHandlePermanent(header->hwndFrom);
  return child && child != this && child->OnReflectedNotify(header, result);
}

BOOL CWnd::OnReflectedNotify(NMHDR* header, LRESULT* result) {
  for (auto it = notifies_.rbegin(); it != notifies_.rend(); ++it) {
    if (it->code == header->code && it->id == kReflected) {
      it->fn(header, result);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// These base handlers hand the original message to Default. An override that does not call its
// base version therefore suppresses the standard behaviour; a result of -1 from OnCreate makes the
// creation fail.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return static_cast<BOOL>(Default()); }

// ---------------------------------------------------------------------------
// The message loops' side.
namespace {

BOOL WalkPreTranslateTree(MSG* msg) {
  // Starts at the target window and goes outward until an object claims the message. GetParent
  // returns the owner of an owned popup, so the walk can go on from a dialog to the window that
  // owns it.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* wnd = CWnd::FromHandlePermanent(h);
    if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

}  // namespace

BOOL AfxPreTranslateMessage(MSG* msg) {
  // The thread object decides when there is one, which lets a derived class filter messages first.
  // Other threads get the plain walk over the windows.
  if (CWinThread* thread = AfxGetThread()) return thread->PreTranslateMessage(msg);
  return msg->hwnd ? WalkPreTranslateTree(msg) : FALSE;
}

BOOL AfxWalkPreTranslateTree(MSG* msg) { return WalkPreTranslateTree(msg); }

int AfxLastQuitCode() { return t_quitCode; }

BOOL AfxPumpMessage() {
  MSG msg;
  const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
  // Zero means WM_QUIT, the only case that returns FALSE and ends the loops built on this
  // function.
  if (got == 0) {
    t_quitCode = static_cast<int>(msg.wParam);
    return FALSE;
  }
  // A failed GetMessage leaves nothing to dispatch, and the calling loop goes on.
  if (got < 0) return TRUE;
  // Its arrival alone has woken the loop, so it is neither translated nor dispatched.
  if (msg.message == WM_KICKIDLE) return TRUE;
  if (!AfxPreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return TRUE;
}

// Handles messages on the calling thread until EndModalLoop clears the flag, which is tested after
// each message. If the thread is quitting, the result is -1 in place of m_nModalResult.
int CWnd::RunModalLoop(DWORD) {
  m_bContinueModal = TRUE;
  while (m_bContinueModal) {
    if (!AfxPumpMessage()) {
      // The thread is ending: the loop that owns it sees the quit too.
      ::PostQuitMessage(AfxLastQuitCode());
      m_bContinueModal = FALSE;
      return -1;
    }
  }
  return m_nModalResult;
}

void CWnd::EndModalLoop(int result) {
  // Stored before the flag is cleared, because the loop returns this value once it sees the flag.
  m_nModalResult = result;
  if (m_bContinueModal) {
    // The message posted next wakes a loop that is blocked in GetMessage, which would otherwise
    // not look at the flag until some other message came.
    m_bContinueModal = FALSE;
    ::PostMessageA(m_hWnd, WM_KICKIDLE, 0, 0);
  }
}
