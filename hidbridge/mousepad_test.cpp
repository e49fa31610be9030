// The capture window of a connected client: the start and end of
// capturing, keys and mouse turned into reports, read back from the
// interrupt channel of the scripted server it drives.
#include <cstring>
#include <vector>

#include "BTHIDControl.h"
#include "BTHIDInterrupt.h"
#include "HidServiceRecord.h"
#include "MousePad.h"
#include "suite/clock.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "suite/trace.h"
#include "test_fixture.h"

namespace {

using namespace hidtest;
using btworld::Bytes;
namespace driver = suite::driver;

Bytes KeyboardReport(BYTE modifiers, std::vector<BYTE> keys) {
  Bytes packet = {0xA1, 0x01, modifiers, 0x00};
  keys.resize(6);
  packet.insert(packet.end(), keys.begin(), keys.end());
  return packet;
}
Bytes MouseReport(BYTE buttons, int8_t dx = 0, int8_t dy = 0) {
  return {0xA1, 0x02, buttons, static_cast<uint8_t>(dx), static_cast<uint8_t>(dy)};
}
const Bytes kRollOver = {0xA1, 0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
const Bytes kNothingHeld = KeyboardReport(0, {});
const Bytes kNoButtons = MouseReport(0);

class Capturing : public Computer {
 protected:
  void SetUp() override {
    Computer::SetUp();
    ASSERT_TRUE(program_.Start()) << Screen();
    static uint8_t last = 0x50;
    btworld::Radio radio;
    radio.address = {0x00, 0x0A, 0x3A, 0x50, 0x00, ++last};
    radio.name = "Desk PC";
    peer_ = &hidtest::AddPairedDevice(radio);
    peer_->Listen(hidrecord::kControlPsm);
    peer_->Listen(hidrecord::kInterruptPsm);
    ConnectAsClient();
    ASSERT_TRUE(driver::WaitUntil([&] { return !peer_->Channels(hidrecord::kInterruptPsm).empty() &&
                                               peer_->Channels(hidrecord::kInterruptPsm)[0]->IsOpen(); }));
    // The program takes in the completion (its notice stays up a second).
    ASSERT_TRUE(driver::WaitUntil([&] {
      CSharedLock lock;
      return program_.View()->m_bClientConnected != FALSE;
    }));
    suite::clock::AdvanceBy(1500);
    driver::Settle();
    pad_ = program_.View()->m_pCapture;
    ASSERT_NE(pad_, nullptr);
    screen_ = suite::desktop::Current().ScreenSize();
  }
  void TearDown() override {
    program_.Stop();
    Computer::TearDown();
  }

  // The client pair made as a connect request makes it.
  void ConnectAsClient() {
    CPendryView* view = program_.View();
    program_.OnUi([&] {
      view->CloseServer();
      {
        CSharedLock lock;
        view->m_bWaitIncoming = FALSE;
        g_bServerMode = FALSE;
      }
      auto* interrupt = new CBTHIDInterrupt(view->m_hWnd, hidrecord::kInterruptPsm);
      auto* control = new CBTHIDControl(view->m_hWnd, hidrecord::kControlPsm);
      std::memcpy(interrupt->m_RemoteBdAddr, peer_->GetAddress().data(), BD_ADDR_LEN);
      std::memcpy(control->m_RemoteBdAddr, peer_->GetAddress().data(), BD_ADDR_LEN);
      {
        CSharedLock lock;
        view->m_pClientInterrupt = interrupt;
        view->m_pClientControl = control;
      }
      StartChannelThread(interrupt);
      StartChannelThread(control);
    });
  }

  // Control is taken as the view takes it: the flag, then the message.
  void StartCapturing() {
    {
      CSharedLock lock;
      g_bRemoteControl = TRUE;
    }
    ::PostMessageA(pad_->m_hWnd, WM_START_REMOTE_CONTROL, 0, 0);
    ASSERT_TRUE(driver::WaitUntil([&] { return ::IsWindowVisible(pad_->m_hWnd) && ::GetCapture() == pad_->m_hWnd; }));
    NewReports();
  }
  void EndCapturing() {
    ::PostMessageA(pad_->m_hWnd, WM_END_REMOTE_CONTROL, 0, 0);
    ASSERT_TRUE(driver::WaitUntil([&] { return !::IsWindowVisible(pad_->m_hWnd); }));
  }
  bool IsCapturing() {
    CSharedLock lock;
    return g_bRemoteControl;
  }

  // The reports the server received since the last call.
  std::vector<Bytes> NewReports() {
    suite::clock::AdvanceBy(200);
    driver::Settle();
    const auto all = peer_->Channels(hidrecord::kInterruptPsm)[0]->Received();
    std::vector<Bytes> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  Bytes LastReport() {
    auto reports = NewReports();
    return reports.empty() ? Bytes{} : reports.back();
  }

  Program program_;
  btworld::RemoteDevice* peer_ = nullptr;
  CMousePad* pad_ = nullptr;
  SIZE screen_{};
  size_t seen_ = 0;
};

TEST_F(Capturing, StartShowsTheNoticeThenCoversTheScreenAndDropsQueuedKeys) {
  suite::trace::Capture trace("debug");
  const int shown = suite::desktop::Current().CursorShowCount();
  {
    CSharedLock lock;
    g_bRemoteControl = TRUE;
  }
  const uint64_t start = suite::clock::Now();
  ::PostMessageA(pad_->m_hWnd, WM_START_REMOTE_CONTROL, 0, 0);
  // A key of the chord that started it, still on its way.
  ::PostMessageA(pad_->m_hWnd, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001u | (0x3Bu << 16)));
  driver::Query notice;
  notice.title = "Enabled remote control mode";
  ASSERT_TRUE(driver::WaitUntil([&] { return driver::Find(notice) != nullptr; }, 500));
  EXPECT_FALSE(::IsWindowVisible(pad_->m_hWnd));
  ASSERT_TRUE(driver::WaitUntil([&] { return ::IsWindowVisible(pad_->m_hWnd); }));
  EXPECT_GE(suite::clock::Now() - start, 1000u);
  EXPECT_EQ(driver::Find(notice), nullptr);
  EXPECT_TRUE(::IsZoomed(pad_->m_hWnd));
  EXPECT_EQ(::GetCapture(), pad_->m_hWnd);
  EXPECT_EQ(::GetFocus(), pad_->m_hWnd);
  EXPECT_EQ(suite::desktop::Current().CursorShowCount(), shown - 1);
  EXPECT_EQ(trace.Count("GetMessage successfully!"), 1u);
  EXPECT_TRUE(NewReports().empty());
}

TEST_F(Capturing, OutsideCapturingNothingIsSent) {
  ::PostMessageA(pad_->m_hWnd, WM_KEYDOWN, 'A', static_cast<LPARAM>(1u | (0x1Eu << 16)));
  ::PostMessageA(pad_->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
  ::PostMessageA(pad_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  EXPECT_TRUE(NewReports().empty());
}

TEST_F(Capturing, SevenKeysRollOverAndAFreedPlaceTakesTheWaitingKey) {
  StartCapturing();
  for (BYTE vk : {'A', 'B', 'C', 'D', 'E', 'F'}) driver::KeyDown(vk);
  EXPECT_EQ(LastReport(), KeyboardReport(0, {0x04, 0x05, 0x06, 0x07, 0x08, 0x09}));
  driver::KeyDown('G');
  EXPECT_EQ(LastReport(), kRollOver);
  driver::KeyDown('H');
  EXPECT_EQ(LastReport(), kRollOver);

  // A waiting key that comes up stops waiting.
  driver::KeyUp('H');
  EXPECT_EQ(LastReport(), KeyboardReport(0, {0x04, 0x05, 0x06, 0x07, 0x08, 0x09}));
  // A freed place: the later ones move forward, the waiting 'G' comes last.
  driver::KeyUp('C');
  EXPECT_EQ(LastReport(), KeyboardReport(0, {0x04, 0x05, 0x07, 0x08, 0x09, 0x0A}));
  driver::KeyUp('A');
  EXPECT_EQ(LastReport(), KeyboardReport(0, {0x05, 0x07, 0x08, 0x09, 0x0A}));
  // A key that holds no place and waits for none changes nothing.
  ::PostMessageA(pad_->m_hWnd, WM_KEYUP, 'Z', static_cast<LPARAM>(0xC0000001u | (0x2Cu << 16)));
  EXPECT_EQ(LastReport(), KeyboardReport(0, {0x05, 0x07, 0x08, 0x09, 0x0A}));
  for (BYTE vk : {'B', 'D', 'E', 'F', 'G'}) driver::KeyUp(vk);
  EXPECT_EQ(LastReport(), kNothingHeld);
}

TEST_F(Capturing, ModifierBitsComeFromTheScanCode) {
  struct Case {
    BYTE vk;
    BYTE bit;
  };
  // The right-hand Ctrl and Shift share their scan codes with the left-hand
  // ones and are tested as the generic keys first: they set the left bits.
  const Case cases[] = {{VK_LCONTROL, 0x01}, {VK_RCONTROL, 0x01}, {VK_LSHIFT, 0x02},
                        {VK_RSHIFT, 0x02},   {VK_LWIN, 0x08},     {VK_RWIN, 0x80}};
  StartCapturing();
  suite::trace::Capture trace("debug");
  for (const Case& c : cases) {
    driver::KeyDown(c.vk);
    EXPECT_EQ(LastReport(), KeyboardReport(c.bit, {})) << std::hex << int(c.vk);
    driver::KeyUp(c.vk);
    EXPECT_EQ(LastReport(), kNothingHeld) << std::hex << int(c.vk);
  }
  EXPECT_EQ(trace.Count("Send ctrl pressed data to remote side"), 2u);
  EXPECT_EQ(trace.Count("Send ctrl released data to remote side"), 2u);
  // With a modifier held, keys carry it.
  driver::KeyDown(VK_RSHIFT);
  driver::KeyDown('Q');
  EXPECT_EQ(LastReport(), KeyboardReport(0x02, {0x14}));
}

TEST_F(Capturing, EscapeAndReturnAreSentButNotDispatched) {
  StartCapturing();
  suite::trace::Capture trace("debug");
  driver::PressKey(VK_ESCAPE);
  driver::PressKey(VK_RETURN);
  EXPECT_EQ(NewReports(), (std::vector<Bytes>{KeyboardReport(0, {0x29}), kNothingHeld, KeyboardReport(0, {0x28}),
                                              kNothingHeld}));
  EXPECT_EQ(trace.Count("Don't dispatch"), 4u);
  // Dispatched, either would have closed the dialog.
  EXPECT_TRUE(::IsWindowVisible(pad_->m_hWnd));
  EXPECT_TRUE(IsCapturing());
}

TEST_F(Capturing, CtrlF1TellsThePeerNothingIsHeldOutsideTheNTFamily) {
  struct Case {
    BOOL nt;
    Bytes afterF1, afterA;
  };
  const Case cases[] = {{TRUE, KeyboardReport(0x01, {0x3A}), KeyboardReport(0x01, {0x3A, 0x04})},
                        {FALSE, kNothingHeld, KeyboardReport(0x00, {0x04})}};
  auto& desktop = suite::desktop::Current();
  // The messages go straight to the window, so that the chord does not
  // also reach the program through its hook.
  auto post = [&](UINT vk, UINT scan) {
    ::PostMessageA(pad_->m_hWnd, WM_KEYDOWN, vk, static_cast<LPARAM>(1u | (scan << 16)));
    return LastReport();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nt ? "NT" : "9x");
    program_.OnUi([&] { g_bWinNT = c.nt; });
    StartCapturing();
    suite::trace::Capture trace("debug");
    desktop.Key(VK_LCONTROL, 0x1D, 0, false);
    EXPECT_EQ(post(VK_CONTROL, 0x1D), KeyboardReport(0x01, {}));
    EXPECT_EQ(post(VK_F1, 0x3B), c.afterF1);
    EXPECT_EQ(trace.Contains("F1 event"), bool(c.nt));
    EXPECT_EQ(post('A', 0x1E), c.afterA);
    desktop.Key(VK_LCONTROL, 0x1D, KEYEVENTF_KEYUP, false);
    EndCapturing();
  }
}

TEST_F(Capturing, MovesAreRelativeLimitedAndRecentredAtTheEdges) {
  StartCapturing();
  suite::trace::Capture trace("debug");
  const int cx = screen_.cx / 2, cy = screen_.cy / 2;
  auto& desktop = suite::desktop::Current();
  // Capturing starts from the middle: 300 pixels to the right are sent as
  // the largest move.
  driver::MoveMouse(cx + 300, cy);
  EXPECT_EQ(LastReport(), MouseReport(0, 127, 0));
  driver::MoveMouse(cx + 290, cy + 5);
  EXPECT_EQ(LastReport(), MouseReport(0, -10, 5));

  struct Case {
    POINT to;
    POINT recentred;
    int8_t dx, dy;
  };
  const Case cases[] = {
      {{5, cy}, {cx, cy}, -127, 0},                        // left margin
      {{screen_.cx - 5, cy}, {cx, cy}, 127, 0},            // right margin
      {{cx, 4}, {cx, cy}, 0, -127},                        // top margin
      {{cx + 20, screen_.cy - 25}, {cx + 20, cy}, 20, 127},  // bottom margin, 30 pixels
      {{cx + 20, screen_.cy - 30}, {cx + 20, screen_.cy - 30}, 20, 127},  // just inside
  };
  for (const Case& c : cases) {
    driver::MoveMouse(cx, cy);
    NewReports();
    driver::MoveMouse(c.to.x, c.to.y);
    EXPECT_EQ(LastReport(), MouseReport(0, c.dx, c.dy)) << c.to.x << "," << c.to.y;
    EXPECT_EQ(desktop.Cursor().x, c.recentred.x);
    EXPECT_EQ(desktop.Cursor().y, c.recentred.y);
  }
  EXPECT_TRUE(trace.Contains("SetCursorPos(" + std::to_string(cx) + "," + std::to_string(cy) + ")"));
  // The next move counts from where the cursor was put.
  driver::MoveMouse(cx + 28, screen_.cy - 33);
  EXPECT_EQ(LastReport(), MouseReport(0, 8, -3));
}

TEST_F(Capturing, ButtonsAreReportedWithTheOtherButtonsFlag) {
  StartCapturing();
  const LPARAM at = MAKELPARAM(screen_.cx / 2, screen_.cy / 2);
  driver::MouseDown(driver::Button::left);
  driver::MouseUp(driver::Button::left);
  driver::MouseDown(driver::Button::right);
  driver::MouseUp(driver::Button::right);
  EXPECT_EQ(NewReports(), (std::vector<Bytes>{MouseReport(1), MouseReport(0), MouseReport(2), MouseReport(0)}));
  // The other button held outside this window's knowledge still shows.
  ::PostMessageA(pad_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, at);
  ::PostMessageA(pad_->m_hWnd, WM_LBUTTONUP, MK_RBUTTON, at);
  // The second press of a double click is a press and a release.
  ::PostMessageA(pad_->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  EXPECT_EQ(NewReports(), (std::vector<Bytes>{MouseReport(3), MouseReport(2), MouseReport(1), MouseReport(0)}));
  EXPECT_TRUE(IsCapturing());
}

TEST_F(Capturing, BothButtonsEndCapturingInsteadOfAReport) {
  struct Case {
    const char* order;
    driver::Button first, second;
    BYTE firstReport;
  };
  const Case cases[] = {{"right held, left pressed", driver::Button::right, driver::Button::left, 2},
                        {"left held, right pressed", driver::Button::left, driver::Button::right, 1}};
  auto& desktop = suite::desktop::Current();
  const int shown = desktop.CursorShowCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    StartCapturing();
    driver::MouseDown(c.first);
    EXPECT_EQ(NewReports(), std::vector<Bytes>{MouseReport(c.firstReport)});
    driver::MouseDown(c.second);
    // No report of two buttons: the end's nothing-held reports only.
    EXPECT_EQ(NewReports(), (std::vector<Bytes>{kNoButtons, kNothingHeld}));
    EXPECT_FALSE(IsCapturing());
    EXPECT_FALSE(::IsWindowVisible(pad_->m_hWnd));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(desktop.CursorShowCount(), shown);
    driver::MouseUp(c.second);
    driver::MouseUp(c.first);
    EXPECT_TRUE(NewReports().empty());
  }
}

TEST_F(Capturing, EndReleasesEverythingAndPlacesTheCursorByTheEdge) {
  struct Case {
    BYTE edge;
    POINT at;
  };
  const POINT untouched{100, 100};
  const Case cases[] = {
      {1, {screen_.cx - 10, screen_.cy / 2}},
      {2, {10, screen_.cy / 2}},
      {3, {screen_.cx / 2, screen_.cy - 30}},
      {4, untouched},
  };
  auto& desktop = suite::desktop::Current();
  const int shown = desktop.CursorShowCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.edge));
    StartCapturing();
    driver::KeyDown(VK_LSHIFT);
    driver::KeyDown('A');
    EXPECT_EQ(LastReport(), KeyboardReport(0x02, {0x04}));
    driver::MoveMouse(untouched.x, untouched.y);
    NewReports();
    // The server hands control back by its edge.
    {
      CSharedLock lock;
      g_bRemoteControl = FALSE;
      g_nSwitchBackEdge = c.edge;
    }
    EndCapturing();
    EXPECT_EQ(NewReports(), (std::vector<Bytes>{kNoButtons, kNothingHeld}));
    EXPECT_EQ(desktop.Cursor().x, c.at.x);
    EXPECT_EQ(desktop.Cursor().y, c.at.y);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(desktop.CursorShowCount(), shown);
    driver::KeyUp('A');
    driver::KeyUp(VK_LSHIFT);
  }
  // A second end (a lost peer after a hand-back) leaves the cursor shown
  // once; the next capture starts with nothing held.
  EndCapturing();
  EXPECT_EQ(desktop.CursorShowCount(), shown);
  StartCapturing();
  driver::KeyDown('B');
  EXPECT_EQ(LastReport(), KeyboardReport(0, {0x05}));
}

// A capture window of its own on a thread of the test: a double click of
// the right button ends that thread's message loop.
TEST(MousePad, RightDoubleClickEndsTheMessageLoop) {
  struct Thread {
    HWND pad = nullptr;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  } thread;
  HANDLE handle = CreateThread(
      nullptr, 0,
      [](LPVOID param) -> DWORD {
        auto* t = static_cast<Thread*>(param);
        CMousePad pad;
        if (pad.Create(IDD_MOUSEPAD)) t->pad = pad.m_hWnd;
        SetEvent(t->ready);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
        pad.DestroyWindow();
        return msg.message == WM_QUIT ? 0 : 1;
      },
      &thread, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread.ready, 10000), WAIT_OBJECT_0);
  ASSERT_NE(thread.pad, nullptr);
  driver::Settle();
  EXPECT_NE(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
  ::PostMessageA(thread.pad, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(10, 10));
  ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(handle, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(handle);
  CloseHandle(thread.ready);
}

}  // namespace
