// Windows and user-interface threads: handlers reached by message, timer
// and thread message on the thread that owns them; the loop's
// pre-translation; input from the test driver as a person gives it.
#include <atomic>

#include "classlib_test_util.h"
#include "suite/desktop.h"

namespace {

using classlib_test::UiThread;
namespace driver = suite::driver;

constexpr UINT WM_PING = WM_APP + 1;
constexpr UINT WM_WORK_DONE = WM_APP + 2;

// A window that records where and how its messages arrived.
class Probe : public CWnd {
 public:
  Probe() {
    MapMessage(WM_PING, &Probe::OnPing);
    MapMessage(WM_WORK_DONE, [this](WPARAM w, LPARAM) {
      workThread = GetCurrentThreadId();
      workResult = static_cast<int>(w);
      return LRESULT{0};
    });
  }
  LRESULT OnPing(WPARAM w, LPARAM) {
    pingThread = GetCurrentThreadId();
    pings += static_cast<int>(w);
    return 0;
  }
  void OnTimer(UINT_PTR id) override {
    timerThread = GetCurrentThreadId();
    lastTimer = id;
    ticks.push_back(GetTickCount());
  }
  void OnKeyDown(UINT vk, UINT, UINT) override { keysDown.push_back(vk); }
  void OnRButtonUp(UINT flags, CPoint p) override {
    rightUps.push_back(flags);
    CWnd::OnRButtonUp(flags, p);  // the default makes the context menu
  }
  void OnContextMenu(CWnd*, CPoint p) override {
    contextMenus++;
    contextAt = p;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) keyParams.push_back({msg->wParam, msg->lParam});
    // F1 is taken in the loop and never reaches the window.
    return msg->message == WM_KEYDOWN && msg->wParam == VK_F1;
  }

  std::atomic<DWORD> pingThread{0}, timerThread{0}, workThread{0};
  std::atomic<int> pings{0}, workResult{0}, contextMenus{0};
  UINT_PTR lastTimer = 0;
  std::vector<DWORD> ticks;
  std::vector<UINT> keysDown;
  std::vector<UINT> rightUps;
  std::vector<std::pair<WPARAM, LPARAM>> keyParams;
  CPoint contextAt;
};

class ThreadProbe : public UiThread {
 public:
  using UiThread::UiThread;
  std::atomic<DWORD> messageThread{0};
  std::atomic<int> messages{0};
  void Listen() {
    MapThreadMessage(WM_PING, [this](WPARAM w, LPARAM) {
      messageThread = GetCurrentThreadId();
      messages += static_cast<int>(w);
    });
  }
};

TEST(UserInterfaceThread, ThreadMessagesAndWindowMessagesRunOnTheOwningThread) {
  Probe probe;
  ThreadProbe ui([&] { return probe.CreateEx(0, nullptr, "Probe", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr); });
  ui.Listen();
  ui.Start();
  ASSERT_TRUE(::IsWindow(probe.m_hWnd));

  EXPECT_TRUE(ui.PostThreadMessage(WM_PING, 2, 0));
  EXPECT_TRUE(probe.PostMessage(WM_PING, 5));
  driver::Settle();
  EXPECT_EQ(ui.messages, 2);
  EXPECT_EQ(ui.messageThread, ui.m_nThreadID);
  EXPECT_EQ(probe.pings, 5);
  EXPECT_EQ(probe.pingThread, ui.m_nThreadID);

  // A worker hands its result back by posting to the window.
  static HWND target;
  target = probe.m_hWnd;
  CWinThread* worker = AfxBeginThread([](LPVOID) -> UINT {
    ::PostMessageA(target, WM_WORK_DONE, 42, 0);
    return 0;
  }, nullptr);
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(driver::WaitUntil([&] { return probe.workResult == 42; }, 1000));
  EXPECT_EQ(probe.workThread, ui.m_nThreadID);

  ui.Run([&] { probe.DestroyWindow(); });
  ui.Stop();
}

TEST(UserInterfaceThread, TimersTickOnTheWindowsThreadUntilKilled) {
  Probe probe;
  UiThread ui([&] {
    if (!probe.CreateEx(0, nullptr, "Timers", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr)) return FALSE;
    return static_cast<BOOL>(probe.SetTimer(665, 10000) == 665);
  });
  ui.Start();
  const DWORD start = GetTickCount();
  ASSERT_TRUE(driver::WaitUntil([&] { return probe.ticks.size() >= 3; }, 35000));
  EXPECT_EQ(probe.timerThread, ui.m_nThreadID);
  EXPECT_EQ(probe.lastTimer, 665u);
  EXPECT_EQ(probe.ticks[0] - start, 10000u);
  EXPECT_EQ(probe.ticks[2] - probe.ticks[1], 10000u);

  ui.Run([&] { probe.KillTimer(665); });
  driver::WaitUntil([] { return false; }, 30000);
  EXPECT_EQ(probe.ticks.size(), 3u);
  ui.Run([&] { probe.DestroyWindow(); });
}

TEST(UserInterfaceThread, AutoDeleteThreadDeletesItselfWhenItsLoopEnds) {
  static std::atomic<int> alive{0};
  struct Counted : CWinThread {
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    BOOL InitInstance() override { return TRUE; }
  };
  auto* thread = new Counted;  // the class library's idiom: the thread owns itself
  ASSERT_TRUE(thread->CreateThread());
  const DWORD id = thread->m_nThreadID;
  driver::Settle();
  EXPECT_EQ(alive, 1);
  ::PostThreadMessageA(id, WM_QUIT, 0, 0);
  EXPECT_TRUE(driver::WaitUntil([] { return alive == 0; }, 1000));
}

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = std::make_unique<UiThread>([this] {
      if (!frame_.CreateEx(0, nullptr, "Typing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                           nullptr))
        return FALSE;
      return probe_.Create(nullptr, "input", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &frame_, 7);
    });
    ui_->Start();
    ASSERT_TRUE(::IsWindow(probe_.m_hWnd)) << classlib_test::Screen();
  }
  void TearDown() override {
    ui_->Run([this] { frame_.DestroyWindow(); });
    ui_->Stop();
  }

  CWnd frame_;
  Probe probe_;
  std::unique_ptr<UiThread> ui_;
};

TEST_F(Typing, KeysReachTheFocusWindowThroughPreTranslationWithScanCodes) {
  ASSERT_TRUE(driver::FocusOn(probe_.m_hWnd));
  driver::PressKey('A');
  driver::PressKey(VK_F1);
  ASSERT_EQ(probe_.keyParams.size(), 4u);
  const UINT scanA = MapVirtualKeyA('A', MAPVK_VK_TO_VSC);
  EXPECT_EQ((probe_.keyParams[0].second >> 16) & 0xFF, static_cast<LPARAM>(scanA));
  EXPECT_EQ(probe_.keyParams[0].second & 0xFFFF, 1);  // repeat count
  EXPECT_EQ(probe_.keyParams[0].second >> 30, 0);  // down, was up
  EXPECT_EQ((static_cast<ULONG_PTR>(probe_.keyParams[1].second) >> 30) & 3, 3u);  // up, was down
  // F1 was taken in the loop: the window's handler saw A only.
  EXPECT_EQ(probe_.keysDown, std::vector<UINT>{'A'});
  // The desktop saw a person's keys, not injected ones.
  const auto log = suite::desktop::Current().Log();
  ASSERT_FALSE(log.empty());
  EXPECT_FALSE(log.back().injected);
  EXPECT_EQ(log.back().vk, VK_F1);
  EXPECT_FALSE(suite::desktop::Current().IsKeyDown(VK_F1));
}

TEST_F(Typing, RightClickGivesButtonFlagsAndAContextMenu) {
  ASSERT_TRUE(driver::RightClick(probe_.m_hWnd));
  ASSERT_EQ(probe_.rightUps.size(), 1u);
  EXPECT_EQ(probe_.rightUps[0] & MK_RBUTTON, 0u);  // the button is up at WM_RBUTTONUP
  EXPECT_EQ(probe_.contextMenus, 1);
  // At the probe's centre, on the screen.
  EXPECT_EQ(probe_.contextAt.x, 100 + 10 + 50);
  EXPECT_EQ(probe_.contextAt.y, 100 + 10 + 25);
  EXPECT_EQ(suite::desktop::Current().Cursor().x, 160);
}

TEST_F(Typing, ADisabledWindowTakesNoClicks) {
  ui_->Run([this] { probe_.EnableWindow(FALSE); });
  EXPECT_FALSE(driver::RightClick(probe_.m_hWnd));
  EXPECT_TRUE(probe_.rightUps.empty());
  EXPECT_EQ(driver::Find({.className = "", .title = "input"}), probe_.m_hWnd);
  EXPECT_EQ(driver::FindControl(frame_.m_hWnd, 7), probe_.m_hWnd);
}

}  // namespace
