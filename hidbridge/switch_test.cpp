// Control moving between two connected copies, as the persons at the two
// PCs make it move: Ctrl+F1 through the hook library, the "HID Switch"
// command on either side, the screen edges with automatic switching; and
// what the server's desktop receives meanwhile.
#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>

#include "BTHIDInterrupt.h"
#include "HidServiceRecord.h"
#include "MainFrm.h"
#include "MousePad.h"
#include "pair_fixture.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "suite/menus.h"
#include "suite/trace.h"
#include "suite/tray.h"
#include "shellapi.h"

namespace {

using namespace hidtest;
namespace driver = suite::driver;
using suite::desktop::InputEvent;

// The keys injected on a program's machine since its log was cleared, as
// "H+ H-" (down, up).
std::string InjectedKeys(const Program& program) {
  return program.On([] {
    std::ostringstream out;
    for (const InputEvent& e : suite::desktop::Current().Log()) {
      if (e.kind != InputEvent::Kind::key || !e.injected) continue;
      if (out.tellp() > 0) out << ' ';
      if (e.vk >= '0' && e.vk <= 'Z')
        out << static_cast<char>(e.vk);
      else
        out << "vk" << static_cast<int>(e.vk);
      out << ((e.flags & KEYEVENTF_KEYUP) ? '-' : '+');
    }
    return out.str();
  });
}

// The button flags of the mouse events injected on a program's machine.
std::vector<DWORD> InjectedButtons(const Program& program) {
  return program.On([] {
    std::vector<DWORD> buttons;
    for (const InputEvent& e : suite::desktop::Current().Log())
      if (e.kind == InputEvent::Kind::mouse && e.injected && (e.flags & ~MOUSEEVENTF_MOVE)) buttons.push_back(e.flags);
    return buttons;
  });
}

POINT CursorOf(const Program& program) {
  return program.On([] { return suite::desktop::Current().Cursor(); });
}

bool Capturing(const Program& program) {
  return program.On([&] {
    CSharedLock lock;
    CMousePad* pad = program.View()->m_pCapture;
    return g_bRemoteControl && pad && ::IsWindowVisible(pad->m_hWnd);
  });
}

int Controlling(const Program& program) {
  return program.On([] {
    CSharedLock lock;
    return SlaveControlCount;
  });
}

class Switching : public TwoPcs {
 protected:
  void SetUp() override {
    TwoPcs::SetUp();
    ASSERT_TRUE(Connect()) << hidtest::Screen();
  }
  // Until the client captures (its notice is up for a second) and the
  // server counts it as controlling.
  bool WaitClientInControl() {
    const bool ok = driver::WaitUntil([&] { return Capturing(client_) && Controlling(server_) == 1; }, 10000);
    driver::Settle();
    return ok;
  }
  bool WaitClientLocal() {
    const bool ok = driver::WaitUntil([&] { return !Capturing(client_) && Controlling(server_) == 0; }, 10000);
    driver::Settle();
    return ok;
  }
  void SetAutoSwitch(const Program& program) {
    program.On([] {
      CSharedLock lock;
      g_bAutoSwitch = TRUE;
    });
  }
  static SIZE ScreenOf(const Program& program) {
    return program.On([] { return suite::desktop::Current().ScreenSize(); });
  }
};

TEST_F(Switching, CtrlF1GivesTheClientsKeysAndMouseToTheServer) {
  client_.On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();
  // A switch to the centre: the server's cursor waits in the middle.
  const SIZE screen = ScreenOf(server_);
  EXPECT_EQ(CursorOf(server_).x, screen.cx / 2);
  EXPECT_EQ(CursorOf(server_).y, screen.cy / 2);

  server_.On([] { suite::desktop::Current().ClearLog(); });
  client_.On([] { driver::TypeText("hello"); });
  driver::WaitUntil([&] { return InjectedKeys(server_).size() >= 29; }, 5000);
  EXPECT_EQ(InjectedKeys(server_), "H+ H- E+ E- L+ L- L+ L- O+ O-");
  // Nothing of it was typed on the client's own desktop.
  EXPECT_EQ(InjectedKeys(client_), "");

  const POINT before = CursorOf(server_);
  client_.On([&] {
    const SIZE own = suite::desktop::Current().ScreenSize();
    driver::MoveMouse(own.cx / 2 + 50, own.cy / 2 - 20);
  });
  driver::WaitUntil([&] { return CursorOf(server_).x != before.x; }, 5000);
  EXPECT_EQ(CursorOf(server_).x, before.x + 50);
  EXPECT_EQ(CursorOf(server_).y, before.y - 20);

  // A click: the button goes down and up on the server, where the cursor is.
  server_.On([] { suite::desktop::Current().ClearLog(); });
  client_.On([] {
    driver::MouseDown();
    driver::MouseUp();
  });
  driver::WaitUntil([&] { return InjectedButtons(server_).size() >= 2; }, 5000);
  EXPECT_EQ(InjectedButtons(server_), (std::vector<DWORD>{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}));
  EXPECT_EQ(CursorOf(server_).x, before.x + 50);

  // Ctrl+F1 again hands control back; nothing stays held on the server.
  server_.On([] { suite::desktop::Current().ClearLog(); });
  client_.On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
  ASSERT_TRUE(WaitClientLocal()) << hidtest::Screen();
  // The chord itself went over before the release report let go of it.
  EXPECT_TRUE(driver::WaitUntil(
      [&] { return server_.On([] { return suite::desktop::Current().KeysDown(); }).empty(); }, 2000))
      << InjectedKeys(server_);
  EXPECT_EQ(InjectedKeys(server_), "vk162+ vk112+ vk162- vk112-");
  EXPECT_FALSE(client_.On([] { return g_bRemoteControl; }));
}

TEST_F(Switching, TheHidSwitchCommandsMoveControlBothWays) {
  const HWND toolbar = client_.On([] { return g_pMainFrame->m_wndToolBar.m_hWnd; });
  suite::driver::Settle();
  ASSERT_TRUE(client_.On([&] { return driver::ClickToolbarButton(toolbar, ID_HID_SWITCH); }));
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();

  // The server's person learns how to take control back: a balloon, then
  // the icon blinks five times, half a second each way, ending connected.
  const HWND serverView = server_.View()->m_hWnd;
  const auto icon = server_.On([&] { return suite::tray::Find(serverView, TRAY_ICON_ID); });
  ASSERT_TRUE(icon && icon->balloon);
  EXPECT_EQ(icon->balloon->title, "Corvale Information");
  EXPECT_EQ(icon->balloon->text,
            "To switch control back, please right click this tray icon\n and select \"HID switch\"");
  EXPECT_EQ(icon->balloon->infoFlags, static_cast<DWORD>(NIIF_INFO));
  suite::clock::AdvanceBy(6000);
  driver::Settle();
  const HICON idle = server_.On([] { return AfxGetApp()->LoadIcon(IDI_TRAY_IDLE); });
  const HICON connected = server_.On([] { return AfxGetApp()->LoadIcon(IDI_TRAY_CONNECTED); });
  std::vector<std::pair<HICON, uint64_t>> blink;
  for (const auto& change : server_.On([] { return suite::tray::History(); }))
    if (change.message == NIM_MODIFY && change.time >= icon->balloon->shownAt)
      blink.emplace_back(change.after.icon, change.time);
  ASSERT_FALSE(blink.empty());
  blink.erase(blink.begin());  // the balloon's own change
  ASSERT_EQ(blink.size(), 10u);
  for (size_t i = 0; i < blink.size(); ++i) {
    EXPECT_EQ(blink[i].first, i % 2 ? connected : idle) << i;
    if (i > 0) {
      EXPECT_EQ(blink[i].second - blink[i - 1].second, 500u) << i;
    }
  }

  // "HID SWitch" in the server's tray menu hands control back.
  ASSERT_TRUE(server_.On([&] { return suite::tray::ClickIcon(serverView, TRAY_ICON_ID, suite::tray::Click::right); }));
  driver::Settle();
  ASSERT_TRUE(server_.On([] { return suite::menus::Choose(ID_TRAY_HID_SWITCH); }));
  ASSERT_TRUE(WaitClientLocal()) << hidtest::Screen();
  // The switch's input half places the client's cursor in the middle.
  const SIZE screen = ScreenOf(client_);
  driver::WaitUntil([&] { return CursorOf(client_).x == screen.cx / 2; }, 2000);
  EXPECT_EQ(CursorOf(client_).x, screen.cx / 2);
  EXPECT_EQ(CursorOf(client_).y, screen.cy / 2);
}

TEST_F(Switching, TheScreenEdgesSwitchWhenAutomaticSwitchingIsOn) {
  // Off: the edge does nothing.
  client_.On([] { driver::MoveMouse(0, 300); });
  driver::Settle();
  EXPECT_FALSE(Capturing(client_));

  SetAutoSwitch(client_);
  SetAutoSwitch(server_);
  client_.On([] { driver::MoveMouse(1, 300); });
  client_.On([] { driver::MoveMouse(0, 300); });
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();
  // The client left at its left edge: the server's cursor comes in at its
  // right edge.
  const SIZE screen = ScreenOf(server_);
  EXPECT_EQ(CursorOf(server_).x, screen.cx - 30);
  EXPECT_EQ(CursorOf(server_).y, screen.cy / 2);

  // Pushing the server's cursor past its right edge hands control back;
  // the client's cursor comes in at the client's left side.
  suite::trace::Capture trace("debug");
  client_.On([] {
    const SIZE own = suite::desktop::Current().ScreenSize();
    driver::MoveMouse(own.cx / 2 + 40, own.cy / 2);
  });
  ASSERT_TRUE(WaitClientLocal()) << hidtest::Screen();
  EXPECT_TRUE(trace.Contains("xPos >= horzres"));
  EXPECT_EQ(CursorOf(client_).x, 10);
  EXPECT_EQ(CursorOf(client_).y, ScreenOf(client_).cy / 2);

  // The top-left corner is two edges: two switches, left then top, so the
  // server's cursor ends where the top edge puts it.
  client_.On([] { driver::MoveMouse(0, 0); });
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();
  EXPECT_EQ(CursorOf(server_).x, screen.cx / 2);
  EXPECT_EQ(CursorOf(server_).y, screen.cy - 30);
}

// A hook library that reports mouse moves as WM_COPYDATA instead: the view
// reads the cursor itself and switches at an edge.
TEST_F(Switching, AMouseMoveCopiedToTheViewSwitchesAtAnEdge) {
  client_.On([] { driver::MoveMouse(0, 300); });  // automatic switching is still off
  driver::Settle();
  ASSERT_FALSE(Capturing(client_));
  SetAutoSwitch(client_);
  auto copy = [&](ULONG_PTR message) {
    SnarelMessageData values{0, 0};
    COPYDATASTRUCT data{message, sizeof(values), &values};
    return client_.On([&] {
      return ::SendMessageA(client_.View()->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    });
  };
  EXPECT_TRUE(copy(WM_KEYDOWN));
  driver::Settle();
  EXPECT_FALSE(Capturing(client_));
  EXPECT_TRUE(copy(WM_MOUSEMOVE));
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();
  EXPECT_EQ(CursorOf(server_).x, ScreenOf(server_).cx - 30);
}

TEST_F(Switching, BothButtonsGiveTheClientItsMouseBack) {
  client_.On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();
  server_.On([] { suite::desktop::Current().ClearLog(); });
  client_.On([] {
    driver::MouseDown(driver::Button::right);
    driver::MouseDown(driver::Button::left);
  });
  ASSERT_TRUE(driver::WaitUntil([&] { return !Capturing(client_); }, 5000));
  client_.On([] {
    driver::MouseUp(driver::Button::left);
    driver::MouseUp(driver::Button::right);
  });
  suite::clock::AdvanceBy(500);
  driver::Settle();
  // The right button went over and came back up with the end of capturing;
  // the left press never left the client.
  EXPECT_EQ(InjectedButtons(server_), (std::vector<DWORD>{MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP}));
  EXPECT_FALSE(client_.On([] { return g_bRemoteControl; }));
}

// A server with two clients: each client's keys are applied against what
// that client held, so one client's report never lets go of the other's.
class TwoClients : public Switching {
 protected:
  void SetUp() override {
    Switching::SetUp();
    ASSERT_TRUE(second_.Start()) << hidtest::Screen();
    second_.OnUi([&] {
      ::ShowWindow(second_.Frame(), SW_SHOW);
      second_.View()->InquireDevices(FALSE);
    });
    suite::clock::AdvanceBy(15000);
    driver::Settle();
    const int row = second_.RowOf(serverPc_.address);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(second_.On([&] { return suite::controls::ClickListRow(second_.List(), row); }));
    driver::Settle();
    second_.OnUi([&] { second_.View()->ConnectFromToolbar(); });
    ASSERT_TRUE(driver::WaitUntil(
        [&] { return second_.View()->m_bClientConnected && server_.On([] { return SlaveCount; }) == 2; }, 60000));
    suite::clock::AdvanceBy(1500);
    driver::Settle();
  }
  void TearDown() override {
    second_.Stop();
    Switching::TearDown();
  }
  Pc secondPc_{"second", 0xC2, "Second PC"};
  Program second_{secondPc_.machine};
};

TEST_F(TwoClients, KeepTheirKeyStatesApart) {
  for (const Program* client : {&client_, &second_}) {
    client->On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
    ASSERT_TRUE(driver::WaitUntil([&] { return Capturing(*client); }, 10000));
  }
  EXPECT_TRUE(driver::WaitUntil([&] { return Controlling(server_) == 2; }, 5000));
  suite::clock::AdvanceBy(1500);
  driver::Settle();
  server_.On([] { suite::desktop::Current().ClearLog(); });
  client_.On([] { driver::KeyDown(VK_SHIFT); });
  driver::WaitUntil([&] { return !InjectedKeys(server_).empty(); }, 2000);
  second_.On([] { driver::PressKey('X'); });
  driver::WaitUntil([&] { return InjectedKeys(server_).size() >= 11; }, 2000);
  client_.On([] { driver::KeyUp(VK_SHIFT); });
  driver::WaitUntil([&] { return InjectedKeys(server_).size() >= 18; }, 2000);
  // Left Shift is held through the other client's X.
  EXPECT_EQ(InjectedKeys(server_), "vk160+ X+ X- vk160-");
}

// A window that covers a PC's screen, serviced by a thread of its own, as
// the shell's desktop window is: mouse moves over the screen go to it.
class ShellDesktop {
 public:
  explicit ShellDesktop(std::shared_ptr<suite::machine::Machine> machine) {
    suite::machine::Scope on(machine);
    ready_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = ::CreateThread(nullptr, 0, &ShellDesktop::Run, this, 0, nullptr);
    ::WaitForSingleObject(ready_, INFINITE);
  }
  ~ShellDesktop() {
    ::PostMessageA(window_, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(thread_, 5000);
    ::CloseHandle(thread_);
    ::CloseHandle(ready_);
  }

 private:
  static DWORD WINAPI Run(LPVOID self) {
    auto* me = static_cast<ShellDesktop*>(self);
    const SIZE screen = suite::desktop::Current().ScreenSize();
    me->window_ = ::CreateWindowExA(0, "Static", "Desktop", WS_POPUP | WS_VISIBLE, 0, 0, screen.cx, screen.cy,
                                    nullptr, nullptr, nullptr, nullptr);
    ::SetEvent(me->ready_);
    MSG msg;
    while (::IsWindow(me->window_) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
    return 0;
  }
  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  HWND window_ = nullptr;
};

// Outside the NT family the hook library reaches the program through the
// hook window, which tells the main frame.
class Switching98 : public Switching {
 protected:
  void SetUp() override {
    for (const Pc* pc : {&serverPc_, &clientPc_}) {
      suite::machine::Scope on(pc->machine);
      suite::desktop::Current().SetVersion(suite::desktop::Version::Windows98());
    }
    Switching::SetUp();
  }
};

TEST_F(Switching98, CtrlF1AndTheEdgesArriveThroughTheHookWindow) {
  ASSERT_FALSE(client_.On([] { return g_bWinNT; }));
  ASSERT_TRUE(client_.On([] { return ::FindWindowA("SpyHookClass", "SpyHookWindow") != nullptr; }));
  client_.On([&] { driver::FocusOn(client_.List()); });
  client_.On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();
  client_.On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
  ASSERT_TRUE(driver::WaitUntil([&] { return !Capturing(client_); }, 10000));

  // The frame's right edge is the last column of the screen.
  ShellDesktop shell(clientPc_.machine);
  SetAutoSwitch(client_);
  client_.On([&] {
    const SIZE own = suite::desktop::Current().ScreenSize();
    driver::MoveMouse(own.cx - 2, 300);
    driver::MoveMouse(own.cx - 1, 300);
  });
  ASSERT_TRUE(WaitClientInControl()) << hidtest::Screen();
  const SIZE screen = ScreenOf(server_);
  EXPECT_EQ(CursorOf(server_).x, 30);
  EXPECT_EQ(CursorOf(server_).y, screen.cy / 2);
}

// ---------------------------------------------------------------------------
// A client that floods the server with switches.

class Flooded : public Computer {
 protected:
  void SetUp() override {
    Computer::SetUp();
    ASSERT_TRUE(program_.Start()) << Screen();
    ASSERT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm) == 7; }));
    btworld::Radio radio;
    radio.address = {0x00, 0x0A, 0x3A, 0x66, 0x00, 0x01};
    radio.name = "Noisy PC";
    auto& peer = AddPairedDevice(radio);
    control_ = peer.Connect(hidrecord::kControlPsm);
    interrupt_ = peer.Connect(hidrecord::kInterruptPsm);
    ASSERT_TRUE(driver::WaitUntil([&] {
      return control_->IsOpen() && interrupt_->IsOpen() && program_.On([] { return SlaveCount; }) == 1;
    }));
    suite::clock::AdvanceBy(1500);
    driver::Settle();
  }
  void TearDown() override {
    if (control_) control_->Disconnect();
    if (interrupt_) interrupt_->Disconnect();
    program_.Stop();
    Computer::TearDown();
  }
  // Suite time the view's thread takes to run work handed to it now.
  uint64_t ViewLatency() {
    auto ranAt = std::make_shared<std::atomic<uint64_t>>(0);
    const uint64_t posted = suite::clock::Now();
    program_.View()->RunOnViewThread([ranAt] { *ranAt = suite::clock::Now(); });
    EXPECT_TRUE(driver::WaitUntil([&] { return ranAt->load() != 0; }, 200000));
    return ranAt->load() - posted;
  }
  Program program_;
  btworld::RemoteChannelPtr control_, interrupt_;
};

TEST_F(Flooded, TwentySwitchPacketsNeitherFreezeTheViewNorQueueBlinks) {
  suite::trace::Capture trace("debug");
  const BYTE toServer[] = {0xA2, 0x06, 0x06, 0x04, 0x00};
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(control_->Send(toServer));
  ASSERT_TRUE(driver::WaitUntil([&] { return trace.Count("InterruptIndex = ") == 20; }, 5000));
  EXPECT_LT(ViewLatency(), 50u) << "the view's thread is held up by the switches";

  // One blink of five times, from the last switch, ending connected.
  const HWND view = program_.View()->m_hWnd;
  const auto icon = program_.On([&] { return suite::tray::Find(view, TRAY_ICON_ID); });
  ASSERT_TRUE(icon && icon->balloon);
  suite::clock::AdvanceBy(6000);
  driver::Settle();
  const HICON connected = program_.On([] { return AfxGetApp()->LoadIcon(IDI_TRAY_CONNECTED); });
  std::vector<uint64_t> changes;
  for (const auto& change : program_.On([] { return suite::tray::History(); }))
    if (change.message == NIM_MODIFY && change.time >= icon->balloon->shownAt) changes.push_back(change.time);
  ASSERT_EQ(changes.size(), 11u);  // the balloon, then idle and connected five times
  EXPECT_EQ(changes.back() - changes[1], 4500u);
  EXPECT_EQ(program_.On([&] { return suite::tray::Find(view, TRAY_ICON_ID); })->icon, connected);

  // A switch two seconds into a blink starts its five times again.
  ASSERT_TRUE(control_->Send(toServer));
  suite::clock::AdvanceBy(2000);
  const uint64_t second = suite::clock::Now();
  ASSERT_TRUE(control_->Send(toServer));
  // Without the restart the icon would show connected from 2.5 s on.
  suite::clock::AdvanceBy(4250);
  driver::Settle();
  EXPECT_NE(program_.On([&] { return suite::tray::Find(view, TRAY_ICON_ID); })->icon, connected);
  EXPECT_TRUE(driver::WaitUntil(
      [&] { return program_.On([&] { return suite::tray::Find(view, TRAY_ICON_ID); })->icon == connected; }, 2000));
  EXPECT_GE(suite::clock::Now() - second, 4500u);
}

TEST_F(Flooded, ConnectionsCompletingOneAfterAnotherShowOneNoticeAndLeaveTheViewFree) {
  // A second client completes while the first one's notice is still up.
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x66, 0x00, 0x02};
  radio.name = "Second PC";
  auto& second = AddPairedDevice(radio);
  auto control = second.Connect(hidrecord::kControlPsm);
  auto interrupt = second.Connect(hidrecord::kInterruptPsm);
  ASSERT_TRUE(driver::WaitUntil([&] { return program_.On([] { return SlaveCount; }) == 2; }));
  EXPECT_LT(ViewLatency(), 50u);
  const auto notices = [&] {
    return program_.On([] {
      return driver::FindAll({.className = "Static", .title = "Corvale connection has been established"}).size();
    });
  };
  EXPECT_EQ(notices(), 1u);
  suite::clock::AdvanceBy(1500);
  driver::Settle();
  EXPECT_EQ(notices(), 0u);
  control->Disconnect();
  interrupt->Disconnect();
}

}  // namespace
