// The window table, creation and destruction, and the calls that run a
// window procedure: CreateWindowExA, DestroyWindow, IsWindow,
// DispatchMessageA, CallWindowProcA.
//
// Handles are never reused, so a stale handle stays invalid.  Children are
// kept in creation order (the order a dialog's controls are created in);
// top-level windows newest first (the newest is on top).
#include <algorithm>
#include <unordered_map>

#include <unistd.h>

#include "user.h"

namespace suite::user {
namespace {

// Keeps a process-wide table from handle to window record and runs the life cycle of windows on
// top of it. Creation links a record into its parent's children or one of the two root lists under
// the kernel lock, then drops the lock to send WM_NCCREATE and WM_CREATE. Destruction sends
// WM_DESTROY down the tree, then frees from the leaves up, unlinking each window after its
// WM_NCDESTROY. Functions ending in Locked expect the caller to hold that lock. Procedures, hooks
// and observers run without it, so a handle has to be looked up again after such a call.
struct WindowTable {
  // Ownership is shared: code with its own pointer, such as CreateWindowExA, can still read the
  // record after the entry is erased.
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevel;
  std::vector<HWND> messageOnly;
  // Steps by 4 (0x00010020, 0x00010024, ...) and starts above kDesktopWindow's 0x00010010, so the
  // two do not meet.
  uintptr_t next = 0x00010020;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

void EraseFrom(std::vector<HWND>& list, HWND hwnd) {
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it != list.end()) list.erase(it);
}

// Picks the one list that holds this window. The parent lookup uses at(), so a child must be
// unlinked while its parent is still in the table.
std::vector<HWND>& SiblingsOf(const Window& w) {
  WindowTable& t = Table();
  if (w.parent) return t.windows.at(w.parent)->children;
  return w.messageOnly ? t.messageOnly : t.topLevel;
}

// Takes a window and its subtree out of the table (lock held).
void UnlinkLocked(HWND hwnd) {
  WindowTable& t = Table();
  auto it = t.windows.find(hwnd);
  if (it == t.windows.end()) return;
  std::shared_ptr<Window> w = it->second;
  // Walks a copy, because each nested call erases its child from w->children.
  for (HWND child : std::vector<HWND>(w->children)) UnlinkLocked(child);
  if (w->thread->queue) {
    PurgeWindowMessagesLocked(*w->thread->queue, hwnd);
    RemoveWindowTimersLocked(*w->thread->queue, hwnd);
  }
  EraseFrom(SiblingsOf(*w), hwnd);
  // Owned windows of other threads are not destroyed with their owner, so their link to the dead
  // handle is cleared here.
  for (auto& [h, other] : t.windows)
    if (other->owner == hwnd) other->owner = nullptr;
  // Balances the increment in CreateWindowExA; UnregisterClassA refuses while this count is above
  // zero.
  --w->cls->windows;
  t.windows.erase(hwnd);
}

// Sends WM_DESTROY to the window, then to its children, parents first.
void SendDestroy(HWND hwnd) {
  std::vector<HWND> children;
  {
    Guard lock(kernel::Lock());
    Window* w = WindowLocked(hwnd);
    if (!w) return;
    // Marks descendants too, so a handler that calls DestroyWindow on one during the teardown gets
    // TRUE at once instead of starting a second teardown.
    w->destroying = true;
  }
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  {
    // The children are read only after WM_DESTROY, since its handler may have added or destroyed
    // some. If the window itself went, the list stays empty.
    Guard lock(kernel::Lock());
    if (Window* w = WindowLocked(hwnd)) children = w->children;
  }
  for (HWND child : children) SendDestroy(child);
}

// Frees the children, then the window, each after its WM_NCDESTROY.
void FreeWindow(HWND hwnd) {
  std::vector<HWND> children;
  {
    Guard lock(kernel::Lock());
    if (Window* w = WindowLocked(hwnd)) children = w->children;
  }
  for (HWND child : children) FreeWindow(child);
  // The window is still in the table here, so its procedure can be found for this last message;
  // unlinking comes after.
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  {
    Guard lock(kernel::Lock());
    UnlinkLocked(hwnd);
  }
  // Observers hear of this once the handle is already invalid, so they can use it only as a key.
  NotifyWindowChange(hwnd, WindowChange::destroyed);
}

}  // namespace

// The desktop has no record in the table, so callers that accept it compare against this value
// before any lookup.
const HWND kDesktopWindow = reinterpret_cast<HWND>(0x00010010);

// The returned pointer holds only while the lock is held. A lookup can also change the table: a
// window of an exited thread is unlinked with its subtree and gets no messages. So do not call
// this while iterating over the table or one of its lists.
Window* WindowLocked(HWND hwnd) {
  WindowTable& t = Table();
  auto it = t.windows.find(hwnd);
  if (it == t.windows.end()) return nullptr;
  if (it->second->thread->exited) {  // the thread's windows went with it
    UnlinkLocked(hwnd);
    return nullptr;
  }
  return it->second.get();
}

std::shared_ptr<Window> WindowSharedLocked(HWND hwnd) {
  // This check first drops a window whose thread has exited, so at() below finds the entry.
  if (!WindowLocked(hwnd)) return nullptr;
  return Table().windows.at(hwnd);
}

// Climbs the parent links from hwnd. A window is not its own descendant, and an unknown handle
// gives false. It uses find() rather than WindowLocked, so the walk leaves the table unchanged.
bool IsDescendantLocked(HWND ancestor, HWND hwnd) {
  WindowTable& t = Table();
  for (;;) {
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end() || !it->second->parent) return false;
    hwnd = it->second->parent;
    if (hwnd == ancestor) return true;
  }
}

std::vector<HWND>& TopLevelLocked() { return Table().topLevel; }
std::vector<HWND>& MessageOnlyLocked() { return Table().messageOnly; }

LRESULT CallWindowHere(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool fromOtherThread) {
  WNDPROC proc;
  {
    Guard lock(kernel::Lock());
    Window* w = WindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Copied out so the lock can be dropped before hooks and procedure run. A hook that replaces
    // the procedure affects the next message, not this one.
    proc = w->proc;
  }
  if (HasHooks(WH_CALLWNDPROC)) {
    CWPSTRUCT call{lParam, wParam, message, hwnd};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, fromOtherThread, reinterpret_cast<LPARAM>(&call));
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace suite::user

using namespace suite::user;
using suite::kernel::Lock;

extern "C" {

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto me = suite::kernel::CurrentThreadShared();
  auto w = std::make_shared<Window>();
  {
    Guard lock(Lock());
    w->cls = FindClassLocked(className, instance);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Turned into null before the lookup below, which would fail for the desktop.
    if (parent == kDesktopWindow) parent = nullptr;
    if (parent == HWND_MESSAGE) {
      w->messageOnly = true;
    } else if (parent) {
      Window* p = WindowLocked(parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // WS_CHILD decides what the parent argument means: a parent with it, an owner without it.
      if (style & WS_CHILD) {
        w->parent = parent;
      } else {  // the owner of a top-level window is always top-level
        while (p->parent) p = WindowLocked(p->parent);
        w->owner = p->hwnd;
      }
    } else if (style & WS_CHILD) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    WindowTable& t = Table();
    // The handle is taken only after all checks have passed, so a refused call uses none and
    // leaves nothing in the table.
    w->hwnd = reinterpret_cast<HWND>(t.next);
    t.next += 4;
    w->thread = me;
    w->proc = w->cls->proc;
    w->style = style & ~WS_VISIBLE;  // shown below, once created
    w->exStyle = exStyle;
    w->instance = instance;
    // For a child window the menu argument carries the control id.
    w->id = reinterpret_cast<LONG_PTR>(menu);
    // The zeroed size is fixed here from the class and is the bound for later offsets into the
    // extra bytes.
    w->extra.assign(static_cast<size_t>(std::max(w->cls->wndExtra, 0)), 0);
    // Without a screen size to go by, a default-placed window gets a
    // plain 640 x 480 at the origin.
    const int cx = width == CW_USEDEFAULT ? 640 : width;
    const int cy = height == CW_USEDEFAULT ? 480 : height;
    const int left = x == CW_USEDEFAULT ? 0 : x;
    const int top = y == CW_USEDEFAULT ? 0 : y;
    w->rect = RECT{left, top, left + cx, top + cy};
    ++w->cls->windows;
    t.windows[w->hwnd] = w;
    if (w->parent)
      t.windows.at(w->parent)->children.push_back(w->hwnd);
    else if (w->messageOnly)
      t.messageOnly.push_back(w->hwnd);
    else
      t.topLevel.insert(t.topLevel.begin(), w->hwnd);
    QueueLocked(me.get());
  }
  const HWND hwnd = w->hwnd;
  // Carries the resolved size and position instead of CW_USEDEFAULT, and the caller's style with
  // WS_VISIBLE still in it. The struct declares height before width and y before x.
  CREATESTRUCTA create{param,
                       instance,
                       menu,
                       parent,
                       static_cast<int>(w->rect.bottom - w->rect.top),
                       static_cast<int>(w->rect.right - w->rect.left),
                       static_cast<int>(w->rect.top),
                       static_cast<int>(w->rect.left),
                       static_cast<LONG>(style),
                       windowName,
                       className,
                       exStyle};
  const auto cs = reinterpret_cast<LPARAM>(&create);
  // A refusal here skips WM_DESTROY, as WM_CREATE was never sent; a refusal of WM_CREATE goes
  // through the full DestroyWindow.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, cs)) {
    FreeWindow(hwnd);
    return nullptr;
  }
  if (SendMessageA(hwnd, WM_CREATE, 0, cs) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed its own window and still returned success.
  if (!IsWindow(hwnd)) return nullptr;
  SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(create.cx, create.cy));
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(create.x, create.y));
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, reinterpret_cast<UINT_PTR>(menu)),
                 reinterpret_cast<LPARAM>(hwnd));
  NotifyWindowChange(hwnd, WindowChange::created);
  // The record was stored without WS_VISIBLE, so ShowWindow sees a real change and sends
  // WM_SHOWWINDOW.
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  HWND parent = nullptr;
  bool notifyParent = false;
  LONG_PTR id = 0;
  bool wasVisible = false;
  {
    Guard lock(Lock());
    Window* w = WindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread.get() != suite::kernel::CurrentThread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Reached when a handler destroys a window that is already going down.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Handles are gathered first because destroying a window erases from this map.
    for (const auto& [h, other] : Table().windows)
      if (other->owner == hwnd && other->thread == w->thread) owned.push_back(h);
    parent = w->parent;
    notifyParent = parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    id = w->id;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    w->style &= ~WS_VISIBLE;
  }
  // Owned windows go first, while their owner still exists.
  for (HWND o : owned) DestroyWindow(o);
  if (wasVisible) NotifyWindowChange(hwnd, WindowChange::visible);
  if (notifyParent)
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<UINT_PTR>(id)),
                 reinterpret_cast<LPARAM>(hwnd));
  SendDestroy(hwnd);
  FreeWindow(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  if (hwnd == kDesktopWindow) return TRUE;
  Guard lock(Lock());
  return WindowLocked(hwnd) != nullptr;
}

HWND WINAPI GetDesktopWindow(void) { return kDesktopWindow; }

// Windows all live in this process, so the process id is our own. On failure *processId is left
// untouched.
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->thread->id;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // A WM_TIMER with a zero lParam has no procedure of its own and goes to the window like other
  // messages.
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only the procedure a timer of this thread was set with is called:
    // a posted WM_TIMER cannot make us jump to an address of its choosing.
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    {
      Guard lock(Lock());
      if (!IsTimerProcLocked(QueueLocked(suite::kernel::CurrentThread()), msg->hwnd, msg->wParam, proc)) return 0;
    }
    // A timer procedure gets the tick count as its last argument, not the message's lParam.
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // A message posted to a thread has no window to run.
  if (!msg->hwnd) return 0;
  WNDPROC proc;
  {
    Guard lock(Lock());
    Window* w = WindowLocked(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

}  // extern "C"
