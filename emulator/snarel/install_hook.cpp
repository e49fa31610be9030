// InstallHook: the NT family's way in.  An installation is a listener on
// the installing machine's desktop model, which hears every input event
// (typed by a person or injected with keybd_event, mouse_event and
// SetCursorPos) on the thread that made it.  The listener posts rather than
// sends, so that thread never waits for the program.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "Snarel.h"
#include "suite/desktop.h"
#include "suite/machine.h"
#include "winuser_input.h"

namespace {

using suite::desktop::Desktop;
using suite::desktop::InputEvent;

// One window's installation.  The listener holds it, so that a removal
// racing with an event in flight on another thread posts nothing more.
struct Delivery {
  explicit Delivery(HWND w) : window(w) {}
  const HWND window;
  std::atomic<bool> active{true};
};

// The installations of one machine, by window.
struct Installations {
  struct Entry {
    int listener;
    std::shared_ptr<Delivery> delivery;
  };
  std::mutex lock;
  std::map<HWND, Entry> byWindow;
};

bool CtrlDown(const Desktop& desktop) {
  return desktop.IsKeyDown(VK_CONTROL) || desktop.IsKeyDown(VK_LCONTROL) || desktop.IsKeyDown(VK_RCONTROL);
}

void Deliver(const Delivery& to, const Desktop& desktop, const InputEvent& e) {
  if (!to.active.load()) return;
  switch (e.kind) {
    case InputEvent::Kind::mouse:
      if (!(e.flags & MOUSEEVENTF_MOVE)) return;  // a button or the wheel alone leaves the cursor
      // As a low-level mouse hook sees it: a move pushing against an edge
      // aims past it, while the cursor stays on the screen.
      PostMessageA(to.window, WM_HID_CURSOR_POS, static_cast<WPARAM>(e.aimed.x), static_cast<LPARAM>(e.aimed.y));
      return;
    case InputEvent::Kind::cursor:
      PostMessageA(to.window, WM_HID_CURSOR_POS, static_cast<WPARAM>(e.cursorAfter.x),
                   static_cast<LPARAM>(e.cursorAfter.y));
      return;
    case InputEvent::Kind::key:
      if (e.vk == VK_F1 && !(e.flags & KEYEVENTF_KEYUP) && CtrlDown(desktop))
        PostMessageA(to.window, WM_HID_SWITCH_KEY, 0, 0);
      return;
  }
}

BOOL Install(HWND window) {
  if (!IsWindow(window)) return FALSE;
  Installations& mine = suite::machine::Current()->Get<Installations>();
  Desktop& desktop = suite::desktop::Current();
  std::lock_guard<std::mutex> guard(mine.lock);
  if (mine.byWindow.count(window)) return TRUE;  // already delivering: once is enough
  auto delivery = std::make_shared<Delivery>(window);
  const int listener = desktop.AddListener(
      [delivery, &desktop](const InputEvent& e) { Deliver(*delivery, desktop, e); });
  mine.byWindow.emplace(window, Installations::Entry{listener, std::move(delivery)});
  return TRUE;
}

BOOL Remove(HWND window) {
  Installations& mine = suite::machine::Current()->Get<Installations>();
  std::lock_guard<std::mutex> guard(mine.lock);
  auto it = mine.byWindow.find(window);
  if (it == mine.byWindow.end()) return FALSE;
  it->second.delivery->active = false;
  suite::desktop::Current().RemoveListener(it->second.listener);
  mine.byWindow.erase(it);
  return TRUE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI InstallHook(HWND window, BOOL install) {
  return install ? Install(window) : Remove(window);
}
