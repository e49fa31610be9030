// Focus, capture and activation: SetFocus, SetCapture, SetForegroundWindow
// and friends, and WindowFromPoint.
//
// Each machine has one desktop a person sits at, so focus, capture and the
// foreground window are kept per machine rather than per thread: the test
// driver reads them to know where keys and mouse input go.  A window's
// machine is that of the thread that owns it.
#include <map>
#include <mutex>

#include "dialogs.h"
#include "suite/machine.h"

namespace suite::user {
namespace {

struct FocusState {
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  HWND foreground = nullptr;
};

struct FocusTable {
  std::mutex lock;
  std::map<const machine::Machine*, FocusState> machines;
};

FocusTable& Table() {
  static FocusTable table;
  return table;
}

const machine::Machine* MachineOf(HWND hwnd) {
  Guard lock(kernel::Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) return nullptr;
  return w->thread->machine ? w->thread->machine.get() : machine::Default().get();
}

const machine::Machine* CallerMachine() { return machine::Current().get(); }

// Sends to a window of this thread, or notifies one of another thread (so
// that a test driving a blocked program never waits on it).
void Tell(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd || !IsWindow(hwnd)) return;
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
    SendMessageA(hwnd, message, wParam, lParam);
  else
    SendNotifyMessageA(hwnd, message, wParam, lParam);
}

HWND TopLevelOf(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  return top ? top : hwnd;
}

// Swaps one field of the window's machine's state; returns the old value.
HWND Swap(HWND hwnd, const machine::Machine* m, HWND FocusState::*field) {
  FocusTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  FocusState& s = t.machines[m];
  HWND old = s.*field;
  s.*field = hwnd;
  return old;
}

HWND Read(HWND FocusState::*field) {
  FocusTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.machines.find(CallerMachine());
  return it == t.machines.end() ? nullptr : it->second.*field;
}

void Activate(HWND top) {
  const machine::Machine* m = MachineOf(top);
  if (!m) return;
  HWND old = Swap(top, m, &FocusState::active);
  Swap(top, m, &FocusState::foreground);
  if (old == top) return;
  if (old) Tell(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
  Tell(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
}

// A destroyed window holds nothing any more.
void Forget(void*, HWND hwnd, WindowChange change) {
  if (change != WindowChange::destroyed && change != WindowChange::visible) return;
  if (change == WindowChange::visible && IsWindowVisible(hwnd)) return;
  FocusTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (auto& [m, s] : t.machines) {
    for (HWND* field : {&s.focus, &s.capture, &s.active, &s.foreground}) {
      if (*field == hwnd || (change == WindowChange::destroyed && *field && !IsWindow(*field))) *field = nullptr;
    }
  }
}

const int forgetting = AddWindowObserver(Forget, nullptr);

HWND ChildAt(HWND parent, POINT screen) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) continue;
    if (SendMessageA(c, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT) continue;
    return ChildAt(c, screen);
  }
  return parent;
}

}  // namespace
}  // namespace suite::user

using namespace suite::user;

extern "C" {

HWND WINAPI SetFocus(HWND hwnd) {
  const suite::machine::Machine* m = hwnd ? MachineOf(hwnd) : CallerMachine();
  if (hwnd && !m) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd && !IsWindowEnabled(hwnd)) return nullptr;
  if (hwnd) Activate(TopLevelOf(hwnd));
  HWND old = Swap(hwnd, m, &FocusState::focus);
  if (old == hwnd) return old;
  if (old) Tell(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) {
    Tell(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    NotifyWindowChange(hwnd, WindowChange::focus);
  }
  return old;
}

HWND WINAPI GetFocus(void) { return Read(&FocusState::focus); }

HWND WINAPI SetCapture(HWND hwnd) {
  const suite::machine::Machine* m = MachineOf(hwnd);
  if (!m) return nullptr;
  HWND old = Swap(hwnd, m, &FocusState::capture);
  if (old && old != hwnd) Tell(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  HWND old = Swap(nullptr, CallerMachine(), &FocusState::capture);
  if (old) Tell(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) { return Read(&FocusState::capture); }

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  Activate(TopLevelOf(hwnd));
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void) { return Read(&FocusState::foreground); }

HWND WINAPI SetActiveWindow(HWND hwnd) {
  HWND old = Read(&FocusState::active);
  if (hwnd && IsWindow(hwnd)) Activate(TopLevelOf(hwnd));
  return old;
}

HWND WINAPI GetActiveWindow(void) { return Read(&FocusState::active); }

BOOL WINAPI BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND WINAPI WindowFromPoint(POINT point) {
  // Top-level windows newest first, the topmost ones before the others,
  // and only those of the caller's machine.
  const suite::machine::Machine* mine = CallerMachine();
  HWND found = nullptr;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) {
      if (!IsWindowVisible(top) || MachineOf(top) != mine) continue;
      const bool topmost = (GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      if (topmost != (pass == 0)) continue;
      if ((GetWindowLongA(top, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) ==
          (WS_EX_LAYERED | WS_EX_TRANSPARENT))
        continue;  // a click-through overlay
      RECT r;
      GetWindowRect(top, &r);
      if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) continue;
      found = ChildAt(top, point);
      break;
    }
  }
  return found;
}

BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  if (!IsWindow(hwnd) || !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SetPropA(hwnd, "suite.layered.key", reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(key)));
  SetPropA(hwnd, "suite.layered.alpha", reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(alpha)));
  SetPropA(hwnd, "suite.layered.flags", reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(flags | 0x100)));
  NotifyWindowChange(hwnd, WindowChange::style);
  return TRUE;
}

BOOL WINAPI GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  const auto stored = reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, "suite.layered.flags"));
  if (!IsWindow(hwnd) || !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) || !stored) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (key) *key = static_cast<COLORREF>(reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, "suite.layered.key")));
  if (alpha) *alpha = static_cast<BYTE>(reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, "suite.layered.alpha")));
  if (flags) *flags = static_cast<DWORD>(stored & 0xFF);
  return TRUE;
}

}  // extern "C"
