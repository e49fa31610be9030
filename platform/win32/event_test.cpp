// PulseEvent on both clocks, handles used after their close, and the life
// of a named event shared between processes: it lives while a live process
// holds it, whatever became of the others.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/clock.h"
#include "windows.h"

namespace {

using suite::clock::Mode;

// Returns once every thread but the caller is blocked in a wait.
void UntilOthersBlock() {
  if (suite::clock::IsVirtual()) return suite::clock::RunUntilIdle();
  for (int i = 0; i < 5000 && suite::clock::RunnableThreads() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class Pulse : public testing::TestWithParam<Mode> {
 protected:
  void SetUp() override { suite::clock::SetMode(GetParam()); }
};

TEST_P(Pulse, ReleasesTheCurrentWaitersAndLeavesTheEventReset) {
  struct Case {
    BOOL manualReset;
    bool waitAll;
    int released;
  };
  for (const Case c : {Case{TRUE, false, 3}, Case{FALSE, false, 1}, Case{TRUE, true, 3}}) {
    HANDLE event = CreateEventA(nullptr, c.manualReset, FALSE, nullptr);
    HANDLE other = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // signalled: a wait-all needs only the pulse
    HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> through{0};
    std::function<DWORD()> body = [&] {
      HANDLE both[2] = {event, other};
      const DWORD r = c.waitAll ? WaitForMultipleObjects(2, both, TRUE, 60000) : [&] {
        HANDLE either[2] = {event, quit};
        return WaitForMultipleObjects(2, either, FALSE, INFINITE);
      }();
      if (r == WAIT_OBJECT_0) ++through;
      return 0u;
    };
    HANDLE threads[3];
    for (auto& t : threads)
      t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<std::function<DWORD()>*>(p))(); },
                       &body, 0, nullptr);
    UntilOthersBlock();
    ASSERT_TRUE(PulseEvent(event));
    UntilOthersBlock();
    EXPECT_EQ(through, c.released) << "manual reset " << c.manualReset << ", wait-all " << c.waitAll;
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "a pulse leaves the event reset";
    SetEvent(quit);
    SetEvent(event);
    SetEvent(event);
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 5000), WAIT_OBJECT_0);
    for (HANDLE h : {event, other, quit, threads[0], threads[1], threads[2]}) CloseHandle(h);
  }
}

TEST_P(Pulse, WithNobodyWaitingOnlyResets) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(PulseEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(PulseEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "nothing is kept for a later waiter";
  EXPECT_FALSE(PulseEvent(nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(BothClocks, Pulse, testing::Values(Mode::virtual_time, Mode::wall),
                         [](const auto& info) { return info.param == Mode::wall ? "Wall" : "Virtual"; });

TEST(Handles, AClosedHandleNamesNothingEvenWhenItsSlotIsTakenAgain) {
  for (int round = 0; round < 100; ++round) {
    HANDLE old = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(old));
    HANDLE now = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(now, old);
    EXPECT_FALSE(SetEvent(old)) << "round " << round;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(old));
    EXPECT_EQ(WaitForSingleObject(now, 0), WAIT_TIMEOUT) << "the new event was not touched";
    CloseHandle(now);
  }
}

// A child that creates the name, sets it and holds it until killed.
pid_t StartHolder(const char* name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    HANDLE mine = CreateEventA(nullptr, TRUE, FALSE, name);
    const char ok = mine && SetEvent(mine) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  const bool set = read(ready[0], &ok, 1) == 1 && ok == 'y';
  close(ready[0]);
  if (!set && child > 0) kill(child, SIGKILL);
  return set ? child : -1;
}

void Kill(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

TEST(NamedEvents, LiveWhileALiveProcessHoldsThemAndFreshAfterTheLastOneDies) {
  suite::clock::SetMode(Mode::wall);
  const char* name = "OrlendoPairSuccess";

  // The only holder is killed: nothing of its event is left.
  pid_t holder = StartHolder(name);
  ASSERT_GT(holder, 0);
  Kill(holder);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  HANDLE fresh = CreateEventA(nullptr, TRUE, FALSE, name);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT) << "the dead holder's signal survived it";
  CloseHandle(fresh);

  // A holder that lives shares its event; once we hold it too, its death
  // takes nothing away from us.
  holder = StartHolder(name);
  ASSERT_GT(holder, 0);
  HANDLE shared = CreateEventA(nullptr, TRUE, FALSE, name);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(shared, 0), WAIT_OBJECT_0);
  Kill(holder);
  HANDLE again = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  ResetEvent(again);
  EXPECT_EQ(WaitForSingleObject(shared, 0), WAIT_TIMEOUT);
  CloseHandle(again);
  CloseHandle(shared);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name), nullptr) << "the last close ends it";
}

}  // namespace
