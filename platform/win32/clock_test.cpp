// The suite clock, threads, events and waits, on the virtual clock unless a
// test says otherwise.  Each case guards against a classic fault of a
// scheduler of this kind.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/clock.h"
#include "windows.h"

namespace {

using suite::clock::Now;

template <typename F>
HANDLE Spawn(F* fn, DWORD flags = 0) {
  return CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<F*>(p))(); }, fn, flags, nullptr);
}

TEST(Clock, TimeoutsFireExactlyAtTheirDeadline) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  for (DWORD ms : {1u, 20u, 5000u, 65000u}) {
    const uint64_t start = Now();
    EXPECT_EQ(WaitForSingleObject(event, ms), WAIT_TIMEOUT);
    EXPECT_EQ(Now() - start, ms) << "a wait of " << ms << " ms";
  }
  const uint64_t start = Now();
  Sleep(1234);
  EXPECT_EQ(Now() - start, 1234u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(Now(), start + 1234) << "a zero wait never moves time";
  CloseHandle(event);
}

TEST(Clock, SleepersWakeInDeadlineOrderAtTheirOwnTimes) {
  struct Sleeper {
    DWORD ms;
    uint64_t wokeAt = 0;
    int order = 0;
  };
  std::atomic<int> next{0};
  std::vector<Sleeper> sleepers = {{300}, {100}, {200}, {100}};
  const uint64_t start = Now();
  std::vector<HANDLE> threads;
  std::vector<std::function<DWORD()>> bodies;
  bodies.reserve(sleepers.size());
  for (auto& s : sleepers) {
    bodies.push_back([&s, &next] {
      Sleep(s.ms);
      s.wokeAt = Now();
      s.order = next++;
      return 0u;
    });
    threads.push_back(Spawn(&bodies.back()));
  }
  ASSERT_EQ(WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
  for (auto& s : sleepers) EXPECT_EQ(s.wokeAt - start, s.ms);
  EXPECT_EQ(sleepers[0].order, 3);
  EXPECT_EQ(sleepers[2].order, 2);
  for (HANDLE h : threads) CloseHandle(h);
}

TEST(Clock, TimeStandsStillWhileAnyKnownThreadRuns) {
  // The worker computes for real time without waiting in the layer; the
  // main thread's short time-out must not expire meanwhile.
  std::atomic<bool> done{false};
  std::function<DWORD()> busy = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    done = true;
    return 0u;
  };
  const uint64_t start = Now();
  HANDLE worker = Spawn(&busy);
  EXPECT_EQ(WaitForSingleObject(worker, 10), WAIT_OBJECT_0);
  EXPECT_TRUE(done);
  EXPECT_EQ(Now(), start);
  CloseHandle(worker);
}

TEST(Clock, PingPongLosesNoWakeUp) {
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  constexpr int kRounds = 2000;
  std::atomic<int> missed{0};
  std::function<DWORD()> echo = [&] {
    for (int i = 0; i < kRounds; ++i) {
      if (WaitForSingleObject(ping, 1000) != WAIT_OBJECT_0) ++missed;
      SetEvent(pong);
    }
    return 0u;
  };
  HANDLE worker = Spawn(&echo);
  const uint64_t start = Now();
  for (int i = 0; i < kRounds; ++i) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 1000) != WAIT_OBJECT_0) ++missed;
  }
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(Now(), start) << "no round ever waited for a time-out";
  WaitForSingleObject(worker, INFINITE);
  for (HANDLE h : {ping, pong, worker}) CloseHandle(h);
}

TEST(Clock, SuspendedThreadWaitsForResume) {
  std::atomic<bool> ran{false};
  std::function<DWORD()> body = [&] {
    ran = true;
    return 7u;
  };
  HANDLE thread = Spawn(&body, CREATE_SUSPENDED);
  suite::clock::AdvanceBy(10000);
  EXPECT_FALSE(ran);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 500), WAIT_TIMEOUT);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
}

TEST(Clock, ExitThreadCodeAndPriority) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::function<DWORD()> body = [&]() -> DWORD {
    WaitForSingleObject(go, INFINITE);
    ExitThread(42);
  };
  HANDLE thread = Spawn(&body);
  ASSERT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(thread), 15);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 259u);
  SetEvent(go);
  WaitForSingleObject(thread, INFINITE);
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 42u);
  for (HANDLE h : {go, thread}) CloseHandle(h);
}

TEST(Clock, WaitForMultipleReportsTheRightIndex) {
  HANDLE e[4];
  for (auto& h : e) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  SetEvent(e[2]);
  EXPECT_EQ(WaitForMultipleObjects(4, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(4, e, FALSE, 0), WAIT_TIMEOUT) << "auto-reset consumed";
  SetEvent(e[3]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(4, e, FALSE, 0), WAIT_OBJECT_0 + 1) << "lowest index wins";
  EXPECT_EQ(WaitForMultipleObjects(4, e, FALSE, 0), WAIT_OBJECT_0 + 3);

  // Wait-all takes nothing until every object is signalled.
  SetEvent(e[0]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 100), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0) << "still signalled after a failed wait-all";
  SetEvent(e[0]);
  std::function<DWORD()> late = [&] {
    Sleep(250);
    SetEvent(e[2]);
    return 0u;
  };
  HANDLE setter = Spawn(&late);
  const uint64_t start = Now();
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(Now() - start, 250u);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

  HANDLE bogus[2] = {e[0], reinterpret_cast<HANDLE>(0x7777770)};
  EXPECT_EQ(WaitForMultipleObjects(2, bogus, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForMultipleObjects(0, e, FALSE, 0), WAIT_FAILED);
  WaitForSingleObject(setter, INFINITE);
  for (HANDLE h : e) CloseHandle(h);
  CloseHandle(setter);
}

TEST(Clock, ManualResetEventReleasesEveryWaiter) {
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> through{0};
  std::function<DWORD()> body = [&] {
    if (WaitForSingleObject(gate, 10000) == WAIT_OBJECT_0) ++through;
    return 0u;
  };
  HANDLE threads[3];
  for (auto& t : threads) t = Spawn(&body);
  suite::clock::AdvanceBy(5000);
  EXPECT_EQ(through, 0);
  SetEvent(gate);
  WaitForMultipleObjects(3, threads, TRUE, INFINITE);
  EXPECT_EQ(through, 3);
  ResetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(gate, 0), WAIT_TIMEOUT);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(gate);
}

TEST(Clock, CriticalSectionHeldAcrossASleepLetsTimeMove) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  uint64_t gotItAt = 0;
  HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::function<DWORD()> holder = [&] {
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // recursive
    SetEvent(holding);
    Sleep(1000);
    LeaveCriticalSection(&cs);
    Sleep(1);
    LeaveCriticalSection(&cs);
    return 0u;
  };
  const uint64_t start = Now();
  HANDLE thread = Spawn(&holder);
  WaitForSingleObject(holding, INFINITE);
  EXPECT_FALSE(TryEnterCriticalSection(&cs));
  EnterCriticalSection(&cs);
  gotItAt = Now();
  LeaveCriticalSection(&cs);
  EXPECT_EQ(gotItAt - start, 1001u);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(holding);
  DeleteCriticalSection(&cs);
}

TEST(Clock, RunUntilMovesTimeOnlyAsFarAsNeeded) {
  std::atomic<bool> flag{false};
  std::function<DWORD()> body = [&] {
    Sleep(20000);
    flag = true;
    Sleep(100000);
    return 0u;
  };
  const uint64_t start = Now();
  HANDLE thread = Spawn(&body);
  EXPECT_TRUE(suite::clock::RunUntil([&] { return flag.load(); }, 60000));
  EXPECT_EQ(Now() - start, 20000u);
  EXPECT_FALSE(suite::clock::RunUntil([] { return false; }, 30000));
  EXPECT_EQ(Now() - start, 50000u);
  EXPECT_EQ(suite::clock::NextDeadline(), start + 120000);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

TEST(Clock, RunUntilIdleWaitsForWorkToSettle) {
  std::atomic<int> steps{0};
  std::function<DWORD()> body = [&] {
    for (int i = 0; i < 100; ++i) {
      ++steps;
      std::this_thread::yield();
    }
    Sleep(500);
    ++steps;
    return 0u;
  };
  HANDLE thread = Spawn(&body);
  suite::clock::RunUntilIdle();
  EXPECT_EQ(steps, 100) << "ran to its sleep, and no further";
  suite::clock::AdvanceBy(499);
  EXPECT_EQ(steps, 100);
  suite::clock::AdvanceBy(1);
  EXPECT_EQ(steps, 101);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

TEST(Events, NamedEventsAreOneObject) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "OrlendoPairSuccess");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  HANDLE b = CreateEventA(nullptr, TRUE, FALSE, "OrlendoPairSuccess");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, "OrlendoPairSuccess");
  ASSERT_NE(c, nullptr);
  SetEvent(c);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "NoSuchEvent"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x5555550)));
  for (HANDLE h : {a, b, c}) EXPECT_TRUE(CloseHandle(h));
}

TEST(Events, WallModeNamedEventIsSetByAnotherProcess) {
  suite::clock::SetMode(suite::clock::Mode::wall);
  const std::string name = "SuiteTestEvent" + std::to_string(getpid());
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  const pid_t child = fork();
  if (child == 0) {
    HANDLE mine = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    usleep(50000);
    _exit(mine && SetEvent(mine) ? 0 : 1);
  }
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CloseHandle(event);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr) << "the last close removes it";
}

}  // namespace
