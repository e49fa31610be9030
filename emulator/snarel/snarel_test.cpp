// The hook library as the program loads it ("Snarel.dll" by name): on the
// NT family, cursor moves and Ctrl+F1 posted to the installed window; on
// Windows 98/ME, mouse moves and key presses handed to the hook window as
// WM_COPYDATA by the WH_GETMESSAGE hook procedure.  Each machine (PC) has
// its own installation and its own hook window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Snarel.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "suite/machine.h"
#include "winuser_input.h"

namespace {

namespace driver = suite::driver;
namespace machine = suite::machine;

struct Library {
  Library()
      : module(LoadLibraryA("Snarel.dll")),
        installHook(reinterpret_cast<InstallHookFn>(GetProcAddress(module, "InstallHook"))),
        allMessageProc(reinterpret_cast<HOOKPROC>(GetProcAddress(module, "AllMessageProc"))) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  HMODULE module;
  InstallHookFn installHook;
  HOOKPROC allMessageProc;
};

// Runs `body` on a new thread of the calling thread's machine (or of
// `on`), and waits for it to end.
void RunThread(std::function<void()> body, std::shared_ptr<machine::Machine> on = nullptr) {
  std::unique_ptr<machine::Scope> scope;
  if (on) scope = std::make_unique<machine::Scope>(on);
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<std::function<void()>*>(p))(), 0u; }, &body, 0,
      nullptr);
  scope.reset();
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

HWND MakeWindow() {
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "SnarelTestWindow";
    return RegisterClassA(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExA(0, "SnarelTestWindow", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

// ---- NT family: InstallHook ------------------------------------------------

// What the library posted to a window.
struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Posted& p) {
  return os << (p.message == WM_HID_CURSOR_POS ? "cursor " : p.message == WM_HID_SWITCH_KEY ? "switch " : "other ")
            << p.wParam << "," << p.lParam;
}

Posted Cursor(int x, int y) { return {WM_HID_CURSOR_POS, static_cast<WPARAM>(x), static_cast<LPARAM>(y)}; }
const Posted kSwitch{WM_HID_SWITCH_KEY, 0, 0};

// The window's messages from the library so far (the window is this
// thread's).
std::vector<Posted> Take(HWND window) {
  std::vector<Posted> out;
  MSG m;
  while (PeekMessageA(&m, window, WM_HID_CURSOR_POS, WM_HID_SWITCH_KEY, PM_REMOVE))
    out.push_back({m.message, m.wParam, m.lParam});
  return out;
}

void InjectKey(BYTE vk, bool up) {
  keybd_event(vk, static_cast<BYTE>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)), up ? KEYEVENTF_KEYUP : 0, 0);
}

class InstallHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.module, nullptr);
    ASSERT_NE(lib.installHook, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    lib.installHook(window, FALSE);
    DestroyWindow(window);
  }
  Library lib;
  HWND window = MakeWindow();  // hidden, so the driver's mouse messages go elsewhere
};

TEST_F(InstallHookTest, EveryCursorMoveArrivesAsTheNewPosition) {
  ASSERT_TRUE(lib.installHook(window, TRUE));
  // The screen is 1024 x 768; the cursor starts at its centre.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<Posted> expected;
  } steps[] = {
      {"a person moves the mouse", [] { driver::MoveMouse(100, 200); }, {Cursor(100, 200)}},
      {"a relative mouse_event", [] { mouse_event(MOUSEEVENTF_MOVE, 10, static_cast<DWORD>(-4), 0, 0); },
       {Cursor(110, 196)}},
      {"an absolute mouse_event",
       [] { mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 16384, 49152, 0, 0); }, {Cursor(256, 576)}},
      {"SetCursorPos off the screen", [] { SetCursorPos(-5, 20); }, {Cursor(0, 20)}},
      // The cursor stays on the screen; the hook sees where the move aimed.
      {"a person's relative move against the right edge",
       [] { suite::desktop::Current().Mouse(MOUSEEVENTF_MOVE, 5000, 0, 0, false); }, {Cursor(5000, 20)}},
      {"an injected move against the top edge", [] { mouse_event(MOUSEEVENTF_MOVE, 0, static_cast<DWORD>(-30), 0, 0); },
       {Cursor(1023, -10)}},
      {"a button without a move", [] { mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0); }, {}},
      {"a button with a move",
       [] { mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, static_cast<DWORD>(-3), 0, 0, 0); }, {Cursor(1020, 0)}},
      {"a key", [] { InjectKey('A', false), InjectKey('A', true); }, {}},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Take(window), s.expected) << s.what;
  }
}

TEST_F(InstallHookTest, F1WithCtrlHeldArrivesAsTheSwitchKey) {
  ASSERT_TRUE(lib.installHook(window, TRUE));
  struct Case {
    const char* what;
    std::function<void()> act;
    size_t switches;
  } cases[] = {
      {"Ctrl+F1", [] { driver::PressChord({VK_CONTROL}, VK_F1); }, 1},
      {"left Ctrl+F1", [] { driver::PressChord({VK_LCONTROL}, VK_F1); }, 1},
      {"right Ctrl+F1", [] { driver::PressChord({VK_RCONTROL}, VK_F1); }, 1},
      {"Ctrl+Shift+F1", [] { driver::PressChord({VK_CONTROL, VK_SHIFT}, VK_F1); }, 1},
      {"injected Ctrl+F1",
       [] {
         InjectKey(VK_CONTROL, false), InjectKey(VK_F1, false), InjectKey(VK_F1, true), InjectKey(VK_CONTROL, true);
       },
       1},
      {"F1 held with Ctrl repeats",
       [] { InjectKey(VK_RCONTROL, false), InjectKey(VK_F1, false), InjectKey(VK_F1, false), InjectKey(VK_F1, true),
            InjectKey(VK_RCONTROL, true); },
       2},
      {"F1", [] { driver::PressKey(VK_F1); }, 0},
      {"Ctrl+F2", [] { driver::PressChord({VK_CONTROL}, VK_F2); }, 0},
      {"Shift+F1", [] { driver::PressChord({VK_SHIFT}, VK_F1); }, 0},
      {"Alt+F1", [] { driver::PressChord({VK_MENU}, VK_F1); }, 0},
      {"Ctrl pressed while F1 is held",
       [] { driver::KeyDown(VK_F1), driver::KeyDown(VK_CONTROL), driver::KeyUp(VK_F1), driver::KeyUp(VK_CONTROL); }, 0},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(Take(window), std::vector<Posted>(c.switches, kSwitch)) << c.what;
    EXPECT_TRUE(suite::desktop::Current().KeysDown().empty()) << c.what;
  }
}

TEST_F(InstallHookTest, DeliversOncePerWindowUntilRemoved) {
  EXPECT_FALSE(lib.installHook(nullptr, TRUE));
  EXPECT_FALSE(lib.installHook(reinterpret_cast<HWND>(0x7FFF0), TRUE));
  EXPECT_FALSE(lib.installHook(window, FALSE));  // nothing to remove yet

  ASSERT_TRUE(lib.installHook(window, TRUE));
  ASSERT_TRUE(lib.installHook(window, TRUE));  // the second install adds nothing
  HWND second = MakeWindow();
  ASSERT_TRUE(lib.installHook(second, TRUE));
  SetCursorPos(7, 8);
  EXPECT_EQ(Take(window), std::vector<Posted>{Cursor(7, 8)});
  EXPECT_EQ(Take(second), std::vector<Posted>{Cursor(7, 8)});

  EXPECT_TRUE(lib.installHook(window, FALSE));
  EXPECT_FALSE(lib.installHook(window, FALSE));
  SetCursorPos(9, 10);
  driver::PressChord({VK_CONTROL}, VK_F1);
  EXPECT_EQ(Take(window), std::vector<Posted>{});
  EXPECT_EQ(Take(second), (std::vector<Posted>{Cursor(9, 10), kSwitch}));

  ASSERT_TRUE(lib.installHook(window, TRUE));  // and back again
  SetCursorPos(11, 12);
  EXPECT_EQ(Take(window), std::vector<Posted>{Cursor(11, 12)});
  lib.installHook(second, FALSE);
  DestroyWindow(second);
}

TEST_F(InstallHookTest, EachMachineDeliversItsOwnInputToItsOwnWindow) {
  auto pcB = machine::Create("pc-b");
  HWND windowB = MakeWindow();
  ASSERT_TRUE(lib.installHook(window, TRUE));  // the default machine's copy
  {
    machine::Scope onB(pcB);
    ASSERT_TRUE(lib.installHook(windowB, TRUE));  // pc-b's copy
    EXPECT_FALSE(lib.installHook(window, FALSE));  // pc-b never installed this one
  }

  SetCursorPos(30, 40);
  driver::PressChord({VK_CONTROL}, VK_F1);
  EXPECT_EQ(Take(window), (std::vector<Posted>{Cursor(30, 40), kSwitch}));
  EXPECT_EQ(Take(windowB), std::vector<Posted>{});

  // Input made on pc-b by a thread of its own reaches pc-b's window, which
  // is this thread's: posted across threads.
  RunThread([] { mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, 32768, 0, 0); }, pcB);
  {
    machine::Scope onB(pcB);
    driver::PressChord({VK_LCONTROL}, VK_F1);
  }
  EXPECT_EQ(Take(window), std::vector<Posted>{});
  EXPECT_EQ(Take(windowB), (std::vector<Posted>{Cursor(0, 384), kSwitch}));
  EXPECT_EQ(suite::desktop::Current().Cursor().x, 30);  // this machine's cursor did not move

  {
    machine::Scope onB(pcB);
    EXPECT_TRUE(lib.installHook(windowB, FALSE));
  }
  RunThread([] { SetCursorPos(1, 2); }, pcB);
  EXPECT_EQ(Take(windowB), std::vector<Posted>{});
  DestroyWindow(windowB);
}

// ---- Windows 98/ME: AllMessageProc -----------------------------------------

// What the hook window was handed.
struct Copied {
  ULONG_PTR dwData;
  DWORD cbData;
  UINT32 wParam, lParam;
  bool operator==(const Copied&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Copied& c) {
  return os << "0x" << std::hex << c.dwData << std::dec << " (" << c.cbData << " bytes) " << c.wParam << ","
            << c.lParam;
}

// The program's hook window: class "SpyHookClass", title "SpyHookWindow",
// on a thread of its own on the creating thread's machine.
class HookWindow {
 public:
  HookWindow() {
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    WaitForSingleObject(ready_, INFINITE);
  }
  ~HookWindow() {
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  HWND Handle() const { return hwnd_; }
  std::vector<Copied> Received() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(received_, {});
  }

 private:
  static DWORD WINAPI Run(LPVOID p) {
    auto* self = static_cast<HookWindow*>(p);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.cbWndExtra = 8;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = SNAREL_HOOK_CLASS;
    RegisterClassA(&wc);  // the second machine's copy finds it registered
    self->hwnd_ = CreateWindowExA(0, SNAREL_HOOK_CLASS, SNAREL_HOOK_TITLE, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    SetWindowLongPtrA(self->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    SetEvent(self->ready_);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return 0;
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HookWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (message == WM_DESTROY) PostQuitMessage(0);
    if (message != WM_COPYDATA || !self) return DefWindowProcA(hwnd, message, wParam, lParam);
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Copied c{copy->dwData, copy->cbData, 0, 0};
    if (copy->cbData == sizeof(SnarelMessageData)) {
      const auto* data = static_cast<const SnarelMessageData*>(copy->lpData);
      c.wParam = data->wParam;
      c.lParam = data->lParam;
    }
    std::lock_guard<std::mutex> guard(self->lock_);
    self->received_.push_back(c);
    return TRUE;
  }

  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  HWND hwnd_ = nullptr;
  std::mutex lock_;
  std::vector<Copied> received_;
};

struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Posts the messages to a window of the calling thread and takes them (no
// dispatch needed), by GetMessage, or by PeekMessage after a look that
// leaves each in place.
void PostAndTake(const std::vector<Message>& messages, bool peek) {
  HWND target = MakeWindow();
  for (const Message& m : messages) PostMessageA(target, m.message, m.wParam, m.lParam);
  MSG msg;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (peek) {
      ASSERT_TRUE(PeekMessageA(&msg, target, 0, 0, PM_NOREMOVE));
      ASSERT_TRUE(PeekMessageA(&msg, target, 0, 0, PM_REMOVE));
    } else {
      ASSERT_GT(GetMessageA(&msg, target, 0, 0), 0);
    }
  }
  DestroyWindow(target);
}

const UINT32 kMoveAt = MAKELPARAM(30, 40);
const UINT32 kF1Down = 0x003B0001;  // repeat 1, scan code 0x3B
const std::vector<Message> kInput = {
    {WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(kMoveAt)},
    {WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(kMoveAt)},
    {WM_KEYDOWN, VK_F1, static_cast<LPARAM>(kF1Down)},
    {WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC03B0001u)},
    {WM_SYSKEYDOWN, VK_F4, 0x203E0001},
    {WM_CHAR, 'a', 0x001E0001},
    {WM_USER, 1, 2},
};
const std::vector<Copied> kForwarded = {
    {WM_MOUSEMOVE, 8, MK_LBUTTON, kMoveAt},
    {WM_KEYDOWN, 8, VK_F1, kF1Down},
};

// Records the messages a WH_GETMESSAGE hook installed before the
// library's still sees, once the library's has run.
std::mutex g_laterLock;
std::vector<UINT> g_later;
LRESULT CALLBACK Later(int code, WPARAM wParam, LPARAM lParam) {
  if (wParam & PM_REMOVE) {
    std::lock_guard<std::mutex> guard(g_laterLock);
    g_later.push_back(reinterpret_cast<const MSG*>(lParam)->message);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(AllMessageProc, HandsMouseMovesAndKeyPressesOfEveryThreadToTheHookWindow) {
  Library lib;
  ASSERT_NE(lib.allMessageProc, nullptr);
  HookWindow hookWindow;
  ASSERT_NE(hookWindow.Handle(), nullptr);
  HHOOK later = SetWindowsHookExA(WH_GETMESSAGE, Later, nullptr, 0);
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, lib.allMessageProc, lib.module, 0);
  ASSERT_TRUE(later && hook);

  PostAndTake(kInput, false);  // this thread, by GetMessage
  EXPECT_EQ(hookWindow.Received(), kForwarded);
  RunThread([] { PostAndTake(kInput, true); });  // another thread, by PeekMessage
  EXPECT_EQ(hookWindow.Received(), kForwarded);
  {
    std::lock_guard<std::mutex> guard(g_laterLock);
    EXPECT_EQ(g_later.size(), 2 * kInput.size());  // the chain went on past the library's hook
  }

  // The hook window's own messages are not handed back to it.
  PostMessageA(hookWindow.Handle(), WM_MOUSEMOVE, 0, static_cast<LPARAM>(kMoveAt));
  PostMessageA(hookWindow.Handle(), WM_KEYDOWN, VK_F1, static_cast<LPARAM>(kF1Down));
  driver::Settle();
  EXPECT_EQ(hookWindow.Received(), std::vector<Copied>{});

  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  PostAndTake(kInput, false);
  EXPECT_EQ(hookWindow.Received(), std::vector<Copied>{});
  UnhookWindowsHookEx(later);
}

TEST(AllMessageProc, EachMachineReachesItsOwnHookWindowOnly) {
  Library lib;
  auto pcB = machine::Create("pc-b");
  std::unique_ptr<HookWindow> windowB;
  HHOOK hookB;
  {
    machine::Scope onB(pcB);  // pc-b's copy: its hook window thread and its hook
    windowB = std::make_unique<HookWindow>();
    hookB = SetWindowsHookExA(WH_GETMESSAGE, lib.allMessageProc, lib.module, 0);
  }
  const std::vector<Message> keyOnB = {{WM_KEYDOWN, 'B', 0x00300001}};
  const std::vector<Copied> forwardedOnB = {{WM_KEYDOWN, 8, 'B', 0x00300001}};

  // This machine has no copy of the program yet: its threads reach nobody.
  PostAndTake(kInput, false);
  EXPECT_EQ(windowB->Received(), std::vector<Copied>{});

  HookWindow windowA;  // the newer window of that class and title
  HHOOK hookA = SetWindowsHookExA(WH_GETMESSAGE, lib.allMessageProc, lib.module, 0);
  ASSERT_TRUE(hookA && hookB);
  PostAndTake(kInput, false);
  RunThread([&] { PostAndTake(keyOnB, false); }, pcB);
  EXPECT_EQ(windowA.Received(), kForwarded);
  EXPECT_EQ(windowB->Received(), forwardedOnB);

  // Removing one machine's hook leaves the other's in place.
  EXPECT_TRUE(UnhookWindowsHookEx(hookB));
  RunThread([&] { PostAndTake(keyOnB, false); }, pcB);
  PostAndTake(kInput, false);
  EXPECT_EQ(windowB->Received(), std::vector<Copied>{});
  EXPECT_EQ(windowA.Received(), kForwarded);
  UnhookWindowsHookEx(hookA);
}

}  // namespace
