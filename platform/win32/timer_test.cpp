// Timers on the virtual clock: their period, coalescing, replacement,
// KillTimer, timer procedures, and waking a thread blocked in GetMessage.
#include <gtest/gtest.h>

#include "message_test_util.h"
#include "suite/clock.h"

namespace {

using namespace message_test;
using suite::clock::Now;

// The times (relative to `start`) of the next `count` WM_TIMER messages.
std::vector<uint64_t> NextTicks(uint64_t start, int count, UINT_PTR* id = nullptr) {
  std::vector<uint64_t> at;
  MSG m;
  while (static_cast<int>(at.size()) < count && GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message != WM_TIMER) continue;
    at.push_back(Now() - start);
    if (id) *id = m.wParam;
  }
  return at;
}

TEST(Timer, FiresAtItsPeriodOnTheVirtualClock) {
  HWND hwnd = MakeWindow(nullptr);
  const uint64_t start = Now();
  ASSERT_EQ(SetTimer(hwnd, 42, 10000, nullptr), 42u);
  UINT_PTR id = 0;
  EXPECT_EQ(NextTicks(start, 3, &id), (std::vector<uint64_t>{10000, 20000, 30000}));
  EXPECT_EQ(id, 42u);

  // A thread timer gets an id of its own.
  const uint64_t again = Now();
  KillTimer(hwnd, 42);
  const UINT_PTR threadTimer = SetTimer(nullptr, 0, 2500, nullptr);
  ASSERT_NE(threadTimer, 0u);
  EXPECT_EQ(NextTicks(again, 2, &id), (std::vector<uint64_t>{2500, 5000}));
  EXPECT_EQ(id, threadTimer);
}

TEST(Timer, PeriodsMissedWhileBusyFoldIntoOneMessageAndTheScheduleHolds) {
  HWND hwnd = MakeWindow(nullptr);
  const uint64_t start = Now();
  SetTimer(hwnd, 1, 1000, nullptr);
  Sleep(3500);  // busy through three due times
  PostMessageA(hwnd, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER)) << "posted messages come before timers";
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "one WM_TIMER, not three";
  EXPECT_EQ(NextTicks(start, 2), (std::vector<uint64_t>{4000, 5000}));
}

TEST(Timer, SettingAnIdAgainReplacesItAndKillTimerStopsIt) {
  HWND hwnd = MakeWindow(nullptr);
  const uint64_t start = Now();
  SetTimer(hwnd, 5, 1000, nullptr);
  SetTimer(hwnd, 5, 3000, nullptr);
  EXPECT_EQ(NextTicks(start, 2), (std::vector<uint64_t>{3000, 6000}));
  EXPECT_TRUE(KillTimer(hwnd, 5));
  EXPECT_FALSE(KillTimer(hwnd, 5));
  const uint64_t killed = Now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50000, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(Now() - killed, 50000u);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  // A destroyed window's timers go with it.
  SetTimer(hwnd, 6, 100, nullptr);
  DestroyWindow(hwnd);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_TIMEOUT);
}

std::vector<std::pair<HWND, UINT_PTR>> g_procCalls;

TEST(Timer, DispatchCallsTheTimerProcOnlyForARealTimer) {
  HWND hwnd = MakeWindow(nullptr);
  TIMERPROC proc = [](HWND h, UINT m, UINT_PTR id, DWORD) { g_procCalls.emplace_back(h, id); };
  SetTimer(hwnd, 9, 700, proc);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  DispatchMessageA(&m);
  EXPECT_EQ(g_procCalls, (std::vector<std::pair<HWND, UINT_PTR>>{{hwnd, 9}}));

  // A posted WM_TIMER naming a procedure no timer has is not called.
  PostMessageA(hwnd, WM_TIMER, 10, reinterpret_cast<LPARAM>(proc));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DispatchMessageA(&m);
  EXPECT_EQ(g_procCalls.size(), 1u);
}

TEST(Timer, ASetFromAnotherThreadWakesTheOwnerAtTheDueTime) {
  HWND hwnd = nullptr;
  uint64_t wokeAt = 0;
  DWORD ranOn = 0;
  Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER) {
      wokeAt = Now();
      ranOn = GetCurrentThreadId();
      KillTimer(h, w);
      PostQuitMessage(0);
    }
    return DefWindowProcA(h, m, w, l);
  };
  DWORD ownerId = 0;
  std::function<DWORD()> owner = [&] {
    hwnd = MakeWindow(&handler);
    return static_cast<DWORD>(Pump());
  };
  HANDLE thread = Spawn(owner, &ownerId);
  suite::clock::RunUntilIdle();  // the owner now blocks in GetMessage
  const uint64_t start = Now();
  ASSERT_EQ(SetTimer(hwnd, 3, 20000, nullptr), 3u);
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(wokeAt - start, 20000u);
  EXPECT_EQ(ranOn, ownerId);
  CloseHandle(thread);
}

}  // namespace
