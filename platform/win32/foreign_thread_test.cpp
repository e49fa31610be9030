// Threads the clock did not start (a std::thread, a library's worker) and a
// main thread nobody adopted, on the virtual clock.  Their waits must run
// on wall time without spinning, and must not let virtual time race past a
// known thread that waits for their answer.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "suite/clock.h"
#include "windows.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using suite::clock::Now;

double Ms(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// CPU time, user and system, of every thread of this process.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Ms(u.ru_utime) + Ms(u.ru_stime);
}

TEST(ForeignThreads, TimedWaitsRunOnWallTimeWithoutSpinning) {
  // A library's worker polls its stop event while the only known thread
  // sits in a socket read: nothing may turn the polls into a busy loop.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> polls{0};
  std::thread worker([&] {
    while (WaitForSingleObject(stop, 20) == WAIT_TIMEOUT) ++polls;
  });
  const uint64_t start = Now();
  const double cpuBefore = ProcessCpuMs();
  const auto wallBefore = std::chrono::steady_clock::now();
  {
    suite::clock::BlockingRegion outside;
    std::this_thread::sleep_for(200ms);
  }
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count();
  const double cpu = ProcessCpuMs() - cpuBefore;
  SetEvent(stop);
  worker.join();
  EXPECT_LT(cpu, wall / 2) << polls << " polls in " << wall << " ms";
  EXPECT_GT(polls, 0);
  EXPECT_EQ(Now(), start) << "the worker's waits are not on virtual time";
  CloseHandle(stop);
}

TEST(ForeignThreads, AKnownThreadWaitingForTheirAnswerDoesNotTimeOut) {
  HANDLE request = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE answer = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> ready{false};
  std::thread worker([&] {
    Sleep(10);  // wall time: the main thread runs meanwhile
    ready = true;
    WaitForSingleObject(request, INFINITE);
    Sleep(30);                          // a wait of the layer
    std::this_thread::sleep_for(30ms);  // work outside it
    SetEvent(answer);
  });
  for (int i = 0; i < 2000 && !ready; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(ready) << "the worker's Sleep waited for virtual time";
  const uint64_t start = Now();
  SetEvent(request);
  EXPECT_EQ(WaitForSingleObject(answer, 1000), WAIT_OBJECT_0);
  EXPECT_EQ(Now(), start);
  worker.join();

  // Once it has ended, time moves again for the known threads.
  EXPECT_EQ(WaitForSingleObject(answer, 5000), WAIT_TIMEOUT);
  EXPECT_EQ(Now() - start, 5000u);
  for (HANDLE h : {request, answer}) CloseHandle(h);
}

TEST(ForeignThreads, AWorkerBlockedUntimedLetsTimeMove) {
  // Blocked without a time-out, a foreign thread can only go on when a
  // known thread signals it, so the known threads' time-outs still fire.
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> joined{false};
  std::thread worker([&] {
    Sleep(1);  // its first wait: from here on the clock counts it
    joined = true;
    WaitForSingleObject(go, INFINITE);
    SetEvent(done);
  });
  for (int i = 0; i < 2000 && !joined; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(joined);
  const uint64_t start = Now();
  Sleep(60000);
  EXPECT_EQ(Now() - start, 60000u);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(done, 1000), WAIT_OBJECT_0);
  worker.join();
  for (HANDLE h : {go, done}) CloseHandle(h);
}

TEST(ForeignThreads, AProgramsMainThreadIsAdoptedWithoutAsking) {
  // The probe runs on the virtual clock and never adopts its main thread;
  // it exits 0 when its worker's sleeps kept to virtual time.
  const char* argv[] = {CLOCK_PROBE, nullptr};
  std::vector<std::string> env = {"SUITE_CLOCK=virtual"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("SUITE_CLOCK=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, CLOCK_PROBE, nullptr, nullptr, const_cast<char**>(argv), envp.data()), 0);
  int status = 0;
  rusage usage{};
  {
    suite::clock::BlockingRegion outside;
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the worker's sleeps ran past the main thread";
  EXPECT_LT(Ms(usage.ru_utime) + Ms(usage.ru_stime), 60.0) << "the probe spun";
}

TEST(ForeignThreads, TheirWindowsEndWithThem) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ForeignOwned";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND window = nullptr;
  std::thread([&] {
    window = CreateWindowExA(0, "ForeignOwned", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }).join();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutA(window, WM_USER, 0, 0, SMTO_NORMAL, 1000, &result), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE)) << "nobody will ever answer it";
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

}  // namespace
