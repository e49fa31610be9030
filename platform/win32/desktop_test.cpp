// The desktop model: injected input, key state, the cursor, the US layout
// tables, metrics and version, and one desktop per machine.
#include <gtest/gtest.h>

#include "suite/desktop.h"
#include "suite/machine.h"
#include "windows.h"
#include "winuser.h"
#include "winuser_input.h"

namespace {

using suite::desktop::InputEvent;

// The log is compared by position, so every event in the first two blocks counts: four Control
// events at 0 to 3, then Shift down, H down, H up and Shift up at 4 to 7. Adding a key there
// shifts the indices checked below.
TEST(Desktop, InjectedKeysMoveTheKeyStateAndAreLogged) {
  auto& d = suite::desktop::Current();
  keybd_event(VK_LCONTROL, 0x1D, 0, 0);
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL), 0) << "the generic key follows either hand";
  EXPECT_NE(GetAsyncKeyState(VK_LCONTROL), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_RCONTROL), 0);
  keybd_event(VK_RCONTROL, 0x1D, 0, 0);
  keybd_event(VK_LCONTROL, 0x1D, KEYEVENTF_KEYUP, 0);
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL), 0) << "the right one still holds it";
  keybd_event(VK_RCONTROL, 0x1D, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);

  keybd_event(VK_SHIFT, 0x2A, 0, 0);  // the 9x path sends the generic key
  EXPECT_TRUE(d.IsKeyDown(VK_LSHIFT));
  keybd_event('H', 0x23, 0, 0);
  // The generic Shift event marks the left key as well, and the list comes back in ascending key
  // code order: 0x10, 0x48, 0xA0.
  EXPECT_EQ(d.KeysDown(), (std::vector<int>{VK_SHIFT, 'H', VK_LSHIFT}));
  keybd_event('H', 0x23, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_SHIFT, 0x2A, KEYEVENTF_KEYUP, 0);
  EXPECT_TRUE(d.KeysDown().empty());

  const auto log = d.Log();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[5].vk, 'H');
  EXPECT_EQ(log[5].scan, 0x23);
  EXPECT_EQ(log[6].flags, DWORD(KEYEVENTF_KEYUP));
  EXPECT_TRUE(log[6].injected);

  keybd_event(VK_CAPITAL, 0x3A, 0, 0);
  keybd_event(VK_CAPITAL, 0x3A, KEYEVENTF_KEYUP, 0);
  // The low bit of the state is the toggle and the high bit means held, so exactly 1 proves both
  // that Caps Lock is on and that its key is up.
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1) << "toggled, not down";
}

TEST(Desktop, MouseMovesClampToTheScreenAndButtonsHold) {
  auto& d = suite::desktop::Current();
  d.SetScreenSize(800, 600);
  SetCursorPos(400, 300);
  // Relative moves pass through unsigned parameters, so a negative step must be read back as
  // signed: 400 - 127 = 273 and 300 + 5 = 305.
  mouse_event(MOUSEEVENTF_MOVE, DWORD(-127), 5, 0, 0);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 273);
  EXPECT_EQ(p.y, 305);
  // The third step would already reach 273 - 381 = -108, so the remaining steps push against the
  // corner and must leave the cursor at 0,0.
  for (int i = 0; i < 10; ++i) mouse_event(MOUSEEVENTF_MOVE, DWORD(-127), DWORD(-127), 0, 0);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  SetCursorPos(5000, -3);
  EXPECT_EQ(d.Cursor().x, 799);
  EXPECT_EQ(d.Cursor().y, 0);
  // Absolute coordinates divide the screen into 65536 steps whatever its size, so 32768 is the
  // middle: 400 of 800 and 300 of 600.
  mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 32768, 32768, 0, 0);
  EXPECT_EQ(d.Cursor().x, 400);
  EXPECT_EQ(d.Cursor().y, 300);

  // One call may carry several button flags, and each button is then released separately.
  mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
  EXPECT_NE(GetAsyncKeyState(VK_LBUTTON), 0);
  EXPECT_NE(GetAsyncKeyState(VK_RBUTTON), 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  EXPECT_NE(GetAsyncKeyState(VK_RBUTTON), 0);
  EXPECT_EQ(d.Log().back().kind, InputEvent::Kind::mouse);

  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 600);
  ReleaseDC(nullptr, dc);
  // ShowCursor returns a display count, not a flag: it starts at 0, and each hide needs a matching
  // show.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST(Desktop, UsKeyboardLayoutTables) {
  struct Scan {
    UINT vk, scan;
  };
  // The last pair is a code with no key in the table, for which the mapping returns 0.
  for (auto [vk, scan] : {Scan{'A', 0x1E}, Scan{VK_F1, 0x3B}, Scan{VK_LSHIFT, 0x2A}, Scan{VK_RSHIFT, 0x36},
                          Scan{VK_LEFT, 0x4B}, Scan{VK_RETURN, 0x1C}, Scan{VK_OEM_5, 0x2B}, Scan{0x07, 0}}) {
    EXPECT_EQ(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC), scan) << vk;
  }
  // The plain mapping folds both Shift keys into the generic one; only the EX variant tells the
  // hands apart.
  EXPECT_EQ(MapVirtualKeyA(0x36, MAPVK_VSC_TO_VK), UINT(VK_SHIFT));
  EXPECT_EQ(MapVirtualKeyA(0x36, MAPVK_VSC_TO_VK_EX), UINT(VK_RSHIFT));
  EXPECT_EQ(MapVirtualKeyA(0x1D, MAPVK_VSC_TO_VK_EX), UINT(VK_LCONTROL));
  EXPECT_EQ(MapVirtualKeyA(0x4B, MAPVK_VSC_TO_VK), UINT(VK_LEFT));
  EXPECT_EQ(MapVirtualKeyA('Q', MAPVK_VK_TO_CHAR), UINT('Q'));
  EXPECT_EQ(MapVirtualKeyA(VK_OEM_1, MAPVK_VK_TO_CHAR), UINT(';'));

  // The low byte is the virtual key and bit 8 means Shift is needed, so 'A' is 0x100 + 0x41 and
  // '!' is Shift with the '1' key, 0x131. A character that no key types gives -1.
  const struct {
    char ch;
    SHORT expected;
  } scans[] = {{'-', 0xBD}, {'=', 0xBB}, {'[', 0xDB}, {']', 0xDD}, {'\\', 0xDC}, {'`', 0xC0},
               {';', 0xBA}, {'\'', 0xDE}, {',', 0xBC}, {'.', 0xBE}, {'/', 0xBF}, {'a', 0x41},
               {'A', 0x141}, {'!', 0x131}, {'?', 0x1BF}, {'*', 0x138}, {' ', 0x20}, {'\x7f', -1}};
  for (auto [ch, expected] : scans) EXPECT_EQ(VkKeyScanA(ch), expected) << ch;
}

TEST(Desktop, VersionIsWindowsXpUnlessATestSaysOtherwise) {
  // A clear top bit marks the NT family. The low byte is the major version and the next one the
  // minor, so 5.1 reads as 0x0105.
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetVersion() & 0xFFFF, 0x0105u);
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(info.dwMinorVersion, 1u);
  suite::desktop::Current().SetVersion(suite::desktop::Version::WindowsME());
  EXPECT_NE(GetVersion() & 0x80000000u, 0u);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(info.dwMinorVersion, 90u);
  // The size field tells the function which structure it was given, so a size too small for one
  // must be refused.
  info.dwOSVersionInfoSize = 4;
  EXPECT_FALSE(GetVersionExA(&info));
}

TEST(Desktop, EachMachineHasItsOwnDesktopAndThreadsInheritTheirs) {
  auto other = suite::machine::Create("server");
  SetCursorPos(10, 10);
  HANDLE thread;
  {
    suite::machine::Scope on(other);
    SetCursorPos(200, 100);
    // The thread may first run after the scope below has closed, so it has to take its machine at
    // creation and not look up the current one later.
    thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          keybd_event('Z', 0x2C, 0, 0);
          return 0;
        },
        nullptr, 0, nullptr);
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 10);
  EXPECT_FALSE(suite::desktop::Current().IsKeyDown('Z'));
  EXPECT_TRUE(other->Get<suite::desktop::Desktop>().IsKeyDown('Z')) << "the thread typed on its creator's machine";
  EXPECT_EQ(other->Get<suite::desktop::Desktop>().Cursor().x, 200);
  EXPECT_EQ(suite::machine::Current(), suite::machine::Default());
}

}  // namespace
