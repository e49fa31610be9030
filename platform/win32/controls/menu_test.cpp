// Menus from templates, their item states, and popup menus tracked on a
// user-interface thread while a test chooses from them.
#include <gtest/gtest.h>

#include "controls_test_util.h"
#include "suite/menus.h"

using namespace controls_test;

namespace {

// Items 0, 1 and 3 of the popup carry these ids; item 2 is the separator, whose id reads as 0.
constexpr UINT kOpen = 32781, kSwitch = 32787, kExit = 32782;

// The caller owns the returned bar and destroys it. The popup the tests work on is its submenu 0,
// which goes with the bar.
HMENU TrayMenu() { return LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(137)); }

TEST(Menus, ItemStatesByCommandAndPosition) {
  HMENU bar = TrayMenu();
  ASSERT_TRUE(bar);
  HMENU tray = GetSubMenu(bar, 0);
  ASSERT_TRUE(tray);
  EXPECT_EQ(GetMenuItemCount(tray), 4);
  EXPECT_EQ(GetMenuItemID(tray, 1), kSwitch);
  EXPECT_EQ(GetMenuItemID(tray, 2), 0u) << "a separator";

  // By command, the items of submenus are found from the bar.
  EXPECT_EQ(EnableMenuItem(bar, kOpen, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  // EnableMenuItem returns the state before the call, so MF_GRAYED here proves that the call
  // through the bar reached this same item.
  EXPECT_EQ(EnableMenuItem(tray, kOpen, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(tray, 1, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(tray, 9999, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_TRUE(GetMenuState(tray, kSwitch, MF_BYCOMMAND) & MF_GRAYED);
  // For an item that opens a submenu, GetMenuState puts the flags in the low byte and the
  // submenu's item count in the next one: four items give 4 << 8, or 0x400.
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), MF_POPUP | (4u << 8));

  // The third argument TRUE makes 0 a position. The FALSE in the next call asks for a command id
  // instead, hence kOpen.
  EXPECT_TRUE(SetMenuDefaultItem(tray, 0, TRUE));
  EXPECT_EQ(GetMenuDefaultItem(tray, FALSE, 0), kOpen);
  EXPECT_TRUE(GetMenuState(tray, 0, MF_BYPOSITION) & MF_DEFAULT);
  // MF_BYCOMMAND is zero, so kExit is taken as a command without naming the flag. The result is
  // again the earlier state.
  EXPECT_EQ(CheckMenuItem(tray, kExit, MF_CHECKED), MF_UNCHECKED);

  auto items = suite::menus::Snapshot(tray);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "&Open Host Manager");
  EXPECT_TRUE(items[0].isDefault);
  EXPECT_TRUE(items[1].grayed);
  EXPECT_TRUE(items[2].separator);
  EXPECT_TRUE(items[3].checked);
  EXPECT_EQ(suite::menus::Describe(items),
            (std::vector<std::string>{"> &Open Host Manager", "  HID SWitch (grey)", "  ----", "  [x] E&xit"}));

  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(tray)) << "submenus go with their menu";
}

TEST(Menus, MenusBuiltByHandAndTheSystemMenu) {
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 1, "One");
  AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
  // Inserting at position 0 moves "One" to 1 and the separator to 2, so two items remain once
  // "Zero" is deleted.
  InsertMenuA(popup, 0, MF_BYPOSITION | MF_STRING, 2, "Zero");
  EXPECT_EQ(GetMenuItemID(popup, 0), 2u);
  char text[16];
  // The returned length leaves out the closing NUL: 3 for "One".
  EXPECT_EQ(GetMenuStringA(popup, 1, text, sizeof text, MF_BYCOMMAND), 3);
  EXPECT_STREQ(text, "One");
  EXPECT_TRUE(DeleteMenu(popup, 2, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(popup), 2);
  DestroyMenu(popup);

  message_test::Handler none;
  HWND window = message_test::MakeWindow(&none, "Bluetooth Device Firmware Upgrade");
  HMENU system = GetSystemMenu(window, FALSE);
  ASSERT_TRUE(system);
  EXPECT_EQ(GetSystemMenu(window, FALSE), system) << "one copy per window";
  // The number of standard items is not assumed; only the growth by two is checked.
  const int before = GetMenuItemCount(system);
  AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(system, MF_STRING, 0x10, "&About Quorn...");
  EXPECT_EQ(GetMenuItemCount(system), before + 2);
  DestroyWindow(window);
}

// The owner of a tracked menu: its thread tracks the menu when asked, and
// records the commands it receives afterwards.
struct Owner {
  // Declared first and so destroyed last: the destructor body still needs this thread to destroy
  // the window.
  UiThread ui;
  HWND hwnd = nullptr;
  std::vector<UINT> commands;
  // Holds one entry per WM_INITMENUPOPUP. The value stored is just the message number, so only the
  // size tells anything.
  std::vector<UINT> initialised;
  // The window is given this member's address, so a test can assign another handler later and the
  // window uses it. It must outlive the window, which the destructor body ensures.
  message_test::Handler handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_COMMAND) commands.push_back(LOWORD(w));
    if (m == WM_INITMENUPOPUP) initialised.push_back(m);
    return DefWindowProcA(h, m, w, l);
  };
  Owner() {
    // A window belongs to the thread that creates it, and only that thread receives its messages
    // and may destroy it. Both creation and destruction therefore go through ui.Run.
    ui.Run([this] { hwnd = message_test::MakeWindow(&handler, "view"); });
  }
  ~Owner() {
    ui.Run([this] { DestroyWindow(hwnd); });
  }
};

TEST(TrackedMenus, TheThreadWaitsInTheMenuUntilTheTestChooses) {
  Owner owner;
  HMENU bar = TrayMenu();
  HMENU tray = GetSubMenu(bar, 0);
  EnableMenuItem(tray, kSwitch, MF_BYCOMMAND | MF_GRAYED);
  SetMenuDefaultItem(tray, 0, TRUE);
  BOOL result = -1;
  // With false as the last argument, Run returns although the lambda is still inside
  // TrackPopupMenu. The lambda writes to the local `result`, so the menu has to end before the
  // test does.
  owner.ui.Run([&] { result = TrackPopupMenu(tray, TPM_RIGHTBUTTON, 700, 500, 0, owner.hwnd, nullptr); }, false);

  auto open = suite::menus::Current();
  ASSERT_TRUE(open) << "the owner's thread waits in the menu";
  EXPECT_EQ(open->owner, owner.hwnd);
  EXPECT_EQ(open->at.x, 700);
  EXPECT_TRUE(open->items[0].isDefault);
  EXPECT_TRUE(open->items[1].grayed);
  EXPECT_EQ(owner.initialised.size(), 1u) << "the owner could update the items before they showed";

  // A refused choice leaves the menu open, which the Current() check below confirms before a valid
  // item is chosen.
  EXPECT_FALSE(suite::menus::Choose(kSwitch)) << "a greyed item cannot be chosen";
  EXPECT_FALSE(suite::menus::Choose(4242));
  EXPECT_TRUE(suite::menus::Current());
  EXPECT_TRUE(suite::menus::Choose(kExit));
  // Choose only hands over the answer. The owner's thread must run on before TrackPopupMenu
  // returns and the WM_COMMAND reaches the handler.
  suite::clock::RunUntilIdle();

  EXPECT_FALSE(suite::menus::Current());
  EXPECT_TRUE(result);
  EXPECT_EQ(owner.commands, std::vector<UINT>{kExit}) << "the choice arrives as a command";
  auto history = suite::menus::History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].chosen, kExit);
  EXPECT_TRUE(history[0].ended);
  DestroyMenu(bar);
}

TEST(TrackedMenus, ReturnCmdDismissalAndAnswersGivenAhead) {
  Owner owner;
  HMENU bar = TrayMenu();
  HMENU tray = GetSubMenu(bar, 0);
  // Neither 0 nor a command of this menu, so the value shows whether the tracking call has
  // returned.
  UINT returned = 99;
  auto track = [&](UINT flags) {
    // `flags` is copied because track() returns while the lambda may still be running; what is
    // captured by reference belongs to the test and lives longer.
    owner.ui.Run(
        [&, flags] { returned = static_cast<UINT>(TrackPopupMenu(tray, flags, 0, 0, 0, owner.hwnd, nullptr)); }, false);
  };

  track(TPM_RETURNCMD);
  EXPECT_TRUE(suite::menus::Choose(kOpen));
  suite::clock::RunUntilIdle();
  EXPECT_EQ(returned, kOpen);
  EXPECT_TRUE(owner.commands.empty()) << "with TPM_RETURNCMD the caller gets the command instead";

  track(TPM_RETURNCMD);
  suite::menus::Dismiss();
  suite::clock::RunUntilIdle();
  EXPECT_EQ(returned, 0u);

  // Answers given before the menu opens wait for it; one it cannot take
  // closes it.
  EXPECT_TRUE(suite::menus::Choose(kExit));
  // The answer is already waiting, so the tracking call ends within this Run and the result can be
  // read without running the clock.
  track(TPM_RETURNCMD);
  EXPECT_EQ(returned, kExit);
  EnableMenuItem(tray, kExit, MF_BYCOMMAND | MF_GRAYED);
  // With no menu open, Choose accepts the id without regard to the item's state. The item is
  // judged when the menu opens: kExit is greyed by then, so the call returns 0.
  EXPECT_TRUE(suite::menus::Choose(kExit));
  track(TPM_RETURNCMD);
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(suite::menus::Current());
  DestroyMenu(bar);
}

TEST(TrackedMenus, AnItemAddedToTheSystemMenuComesBackAsASystemCommand) {
  Owner owner;
  std::vector<WPARAM> system;
  owner.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The system uses the low four bits of a WM_SYSCOMMAND's wParam, so they are masked off before
    // comparing. SC_MOUSEMENU, the command for opening the menu by mouse, is kept out so that the
    // list holds just the choice.
    if (m == WM_SYSCOMMAND && (w & 0xFFF0) != SC_MOUSEMENU) system.push_back(w);
    return DefWindowProcA(h, m, w, l);
  };
  owner.ui.Run([&] {
    SetWindowLongA(owner.hwnd, GWL_STYLE, GetWindowLongA(owner.hwnd, GWL_STYLE) | WS_SYSMENU);
    ShowWindow(owner.hwnd, SW_SHOW);
    HMENU menu = GetSystemMenu(owner.hwnd, FALSE);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // An id added to the system menu needs its low four bits clear, as 0x10 has, and must stay
    // below the SC_ commands, which start at 0xF000.
    AppendMenuA(menu, MF_STRING, 0x10, "&About Quorn...");
  });
  ASSERT_TRUE(suite::menus::OpenSystemMenu(owner.hwnd));
  auto open = suite::menus::Current();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->items.back().text, "&About Quorn...");
  EXPECT_TRUE(suite::menus::Choose(0x10));
  suite::clock::RunUntilIdle();
  EXPECT_EQ(system, std::vector<WPARAM>{0x10});
}

TEST(TrackedMenus, TheThreadKeepsHandlingMessagesWhileTheMenuIsOpen) {
  Owner owner;
  HMENU bar = TrayMenu();
  int ticks = 0;
  owner.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER) ++ticks;
    return DefWindowProcA(h, m, w, l);
  };
  owner.ui.Run([&] { SetTimer(owner.hwnd, 665, 10000, nullptr); });
  owner.ui.Run([&] { TrackPopupMenu(GetSubMenu(bar, 0), 0, 0, 0, 0, owner.hwnd, nullptr); }, false);
  // A 10000 ms timer falls due at 10000, 20000 and 30000, which makes the three ticks expected
  // below.
  suite::clock::AdvanceBy(30000);
  EXPECT_EQ(ticks, 3) << "timers still fire inside the menu's wait";
  EXPECT_TRUE(suite::menus::Current());
  // The tracked popup is a submenu of the bar, so tracking has to end before the bar is destroyed.
  suite::menus::Dismiss();
  suite::clock::RunUntilIdle();
  EXPECT_FALSE(suite::menus::Current());
  DestroyMenu(bar);
}

}  // namespace
