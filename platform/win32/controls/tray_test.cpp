// The notification-area icon with its tip and balloon, a person's clicks
// on it reaching the owner, the tray menu they open, and recorded sounds.
#include <gtest/gtest.h>

#include <cstring>

#include "controls_test_util.h"
#include "mmsystem.h"
#include "shellapi.h"
#include "suite/machine.h"
#include "suite/menus.h"
#include "suite/sounds.h"
#include "suite/tray.h"

using namespace controls_test;
using suite::tray::Click;

namespace {

constexpr UINT kTrayId = 5000;
constexpr UINT kTrayNotify = 2029;

HICON Icon(int id) { return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)); }

NOTIFYICONDATAA Record(HWND owner) {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = kTrayId;
  return data;
}

// The view that owns the icon: it answers the callback message as the
// program does, with the tray menu on a right click.
struct View {
  UiThread ui;
  HWND hwnd = nullptr;
  std::vector<LPARAM> notices;
  std::vector<UINT> commands;
  message_test::Handler handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kTrayNotify && w == kTrayId) {
      notices.push_back(l);
      if (l == WM_RBUTTONUP) {
        HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(137));
        HMENU tray = GetSubMenu(bar, 0);
        EnableMenuItem(tray, 32781, MF_BYCOMMAND | (IsWindowVisible(h) ? MF_GRAYED : MF_ENABLED));
        SetMenuDefaultItem(tray, 0, TRUE);
        POINT at;
        GetCursorPos(&at);
        TrackPopupMenu(tray, TPM_RIGHTBUTTON, at.x, at.y, 0, h, nullptr);
        DestroyMenu(bar);
      }
    }
    if (m == WM_COMMAND) commands.push_back(LOWORD(w));
    return DefWindowProcA(h, m, w, l);
  };
  View() {
    ui.Run([this] { hwnd = message_test::MakeWindow(&handler, "view"); });
  }
  ~View() {
    ui.Run([this] { DestroyWindow(hwnd); });
  }
};

TEST(Tray, AnIconKeepsItsTipWhenOnlyItsImageChanges) {
  message_test::Handler none;
  HWND owner = message_test::MakeWindow(&none, "view");
  NOTIFYICONDATAA data = Record(owner);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayNotify;
  data.hIcon = Icon(153);
  std::strcpy(data.szTip, "Corvale Management");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data)) << "one icon per owner and id";

  NOTIFYICONDATAA change = Record(owner);
  change.uFlags = NIF_ICON;
  change.hIcon = Icon(154);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &change));
  auto icon = suite::tray::Find(owner, kTrayId);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->icon, Icon(154));
  EXPECT_EQ(icon->tip, "Corvale Management");
  EXPECT_EQ(icon->callbackMessage, kTrayNotify);

  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &change));
  EXPECT_TRUE(suite::tray::Icons().empty());
  EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &change));
  const auto history = suite::tray::History();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].after.icon, Icon(154));
  EXPECT_EQ(history[2].message, static_cast<DWORD>(NIM_DELETE));
  DestroyWindow(owner);
}

TEST(Tray, ABalloonShowsForItsTimeOutWithinTheShellsBounds) {
  message_test::Handler none;
  HWND owner = message_test::MakeWindow(&none, "view");
  NOTIFYICONDATAA data = Record(owner);
  data.uFlags = NIF_ICON;
  data.hIcon = Icon(153);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));

  data.uFlags = NIF_INFO;
  std::strcpy(data.szInfo, "To switch control back, please right click this tray icon\n and select \"HID switch\"");
  std::strcpy(data.szInfoTitle, "Corvale Information");
  data.dwInfoFlags = NIIF_INFO;
  data.DUMMYUNIONNAME.uTimeout = 0;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  auto balloon = suite::tray::Find(owner, kTrayId)->balloon;
  ASSERT_TRUE(balloon);
  EXPECT_EQ(balloon->title, "Corvale Information");
  EXPECT_EQ(balloon->infoFlags, static_cast<DWORD>(NIIF_INFO));
  EXPECT_EQ(suite::tray::Find(owner, kTrayId)->icon, Icon(153)) << "the balloon leaves the icon alone";
  EXPECT_EQ(suite::tray::Describe(),
            (std::vector<std::string>{"tray: <idle> ",
                                      "  balloon: (i) Corvale Information: To switch control back, "
                                      "please right click this tray icon  and select \"HID switch\""}));

  suite::clock::AdvanceBy(suite::tray::kBalloonMinMs - 1);
  EXPECT_TRUE(suite::tray::Find(owner, kTrayId)->balloon) << "a zero time-out is the shortest one";
  suite::clock::AdvanceBy(1);
  EXPECT_FALSE(suite::tray::Find(owner, kTrayId)->balloon);
  DestroyWindow(owner);
}

TEST(Tray, ClicksOnTheIconReachTheOwnerAsCallbackMessages) {
  View view;
  NOTIFYICONDATAA data = Record(view.hwnd);
  data.uFlags = NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kTrayNotify;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));

  EXPECT_FALSE(suite::tray::ClickIcon(view.hwnd, kTrayId + 1, Click::double_));
  ASSERT_TRUE(suite::tray::ClickIcon(view.hwnd, kTrayId, Click::double_));
  suite::clock::RunUntilIdle();
  EXPECT_EQ(view.notices, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  // A right click opens the tray menu on the owner's thread; the test
  // chooses from it while that thread waits.
  view.notices.clear();
  ASSERT_TRUE(suite::tray::ClickIcon(view.hwnd, kTrayId, Click::right));
  suite::clock::RunUntilIdle();
  EXPECT_EQ(view.notices, (std::vector<LPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP}));
  auto menu = suite::menus::Current();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->items[0].grayed) << "the view is hidden, so it can be opened";
  EXPECT_TRUE(menu->items[0].isDefault);
  EXPECT_TRUE(suite::menus::Choose(32782));
  suite::clock::RunUntilIdle();
  EXPECT_EQ(view.commands, std::vector<UINT>{32782});
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
}

TEST(Sounds, EachMachineKeepsWhatItPlayed) {
  auto other = suite::machine::Create("server");
  EXPECT_TRUE(PlaySoundA("happy.wav", nullptr, SND_FILENAME | SND_SYNC));
  {
    suite::machine::Scope on(other);
    PlaySoundA("sad.wav", nullptr, SND_FILENAME);
    ASSERT_EQ(suite::sounds::Log().size(), 1u);
    EXPECT_EQ(suite::sounds::Log()[0].sound, "sad.wav");
  }
  PlaySoundA(nullptr, nullptr, 0);
  const auto log = suite::sounds::Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].sound, "happy.wav");
  EXPECT_EQ(log[0].flags, static_cast<DWORD>(SND_FILENAME));
  EXPECT_EQ(log[1].sound, "") << "a stop";
}

}  // namespace
