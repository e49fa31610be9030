// The suite clock and the blocking primitive every wait of the layer uses.
//
// Virtual mode keeps a count of the known threads that can run.  A thread
// that blocks lowers it; whoever wakes a thread raises it again, before the
// woken thread runs.  When the count reaches zero, a thread waiting in
// RunUntilIdle is woken first; failing that, time jumps to the earliest
// deadline and every wait due by then times out.
//
// A foreign thread (one the layer did not start) joins the count when it
// first waits in the layer and leaves it when it ends.  Its timed waits run
// on wall time and keep it counted, since it comes back by itself; its
// untimed waits block it like any other thread.  So virtual time moves only
// when every known thread is blocked and no foreign thread is busy.
#include "suite/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kernel.h"

namespace suite::kernel {
namespace {

struct ClockState {
  ClockState() = default;
  ClockState(ClockState&& other) noexcept : mode(other.mode.load()) {}
  std::atomic<clock::Mode> mode{clock::Mode::wall};
  uint64_t virtualNow = 3'600'000;  // an hour after "boot", so no tick is 0
  int runnable = 0;
  std::vector<Waiter*> timed;
  std::vector<Waiter*> idle;
};

ClockState& State() {
  static ClockState state = [] {
    ClockState s;
    const char* env = std::getenv("SUITE_CLOCK");
    if (env && std::strcmp(env, "virtual") == 0) s.mode = clock::Mode::virtual_time;
    return s;
  }();
  return state;
}

bool Virtual() { return State().mode.load(std::memory_order_relaxed) == clock::Mode::virtual_time; }

uint64_t WallNow() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Erase(std::vector<Waiter*>& list, Waiter* w) {
  auto it = std::find(list.begin(), list.end(), w);
  if (it != list.end()) list.erase(it);
}

// Lock held.  Runs whenever the runnable count may have reached zero.
void MaybeAdvance() {
  ClockState& s = State();
  if (s.mode != clock::Mode::virtual_time) return;
  while (s.runnable == 0) {
    if (!s.idle.empty()) {
      for (Waiter* w : std::vector<Waiter*>(s.idle)) Wake(*w);
      return;
    }
    if (s.timed.empty()) return;
    uint64_t earliest = kNoDeadline;
    for (Waiter* w : s.timed) earliest = std::min(earliest, w->deadline);
    s.virtualNow = std::max(s.virtualNow, earliest);
    for (Waiter* w : std::vector<Waiter*>(s.timed)) {
      if (w->deadline <= s.virtualNow && !w->woken) {
        w->timedOut = true;
        Wake(*w);
      }
    }
  }
}

}  // namespace

bool IsVirtualMode() { return Virtual(); }

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

uint64_t NowLocked(const ThreadRec* t) { return Virtual() && !(t && t->foreign) ? State().virtualNow : WallNow(); }

uint64_t NowLocked() { return NowLocked(CurrentThread()); }

void JoinCountLocked(ThreadRec* t) {
  if (!Virtual() || !t->foreign || t->counted || t->exited) return;
  t->counted = true;
  ThreadBecameRunnable(t);
}

void ThreadBecameRunnable(ThreadRec* t) {
  if (t && t->counted && !t->running) {
    t->running = true;
    ++State().runnable;
  }
}

void ThreadStoppedRunning(ThreadRec* t) {
  if (t && t->running) {
    t->running = false;
    --State().runnable;
  }
  MaybeAdvance();
}

void Wake(Waiter& w) {
  if (w.woken) return;
  w.woken = true;
  ThreadBecameRunnable(w.thread);
  w.cv.notify_one();
}

bool Block(Guard& lock, Waiter& w) {
  w.woken = false;
  w.timedOut = false;
  w.pulsedBy = nullptr;
  ThreadRec* me = w.thread = CurrentThread();
  if (w.deadline != kNoDeadline && w.deadline <= NowLocked(me)) return false;
  ClockState& s = State();
  if (s.mode == clock::Mode::virtual_time && !me->foreign) {
    if (w.deadline != kNoDeadline) s.timed.push_back(&w);
    if (w.idleWatch) s.idle.push_back(&w);
    ThreadStoppedRunning(me);
    while (!w.woken) w.cv.wait(lock);
    Erase(s.timed, &w);
    Erase(s.idle, &w);
    return !w.timedOut;
  }
  // Wall time.  The count is kept here too, so that RunnableThreads tells
  // a wall-clock test when its workers have all blocked.
  JoinCountLocked(me);
  const bool comesBackByItself = me->foreign && w.deadline != kNoDeadline;
  if (!comesBackByItself) ThreadStoppedRunning(me);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t startMs = WallNow();
  while (!w.woken) {
    if (w.deadline == kNoDeadline) {
      w.cv.wait(lock);
    } else {
      const auto until = start + std::chrono::milliseconds(w.deadline - startMs);
      if (w.cv.wait_until(lock, until) == std::cv_status::timeout && !w.woken) {
        w.woken = true;
        w.timedOut = true;
        ThreadBecameRunnable(me);
      }
    }
  }
  return !w.timedOut;
}

}  // namespace suite::kernel

namespace suite::clock {

using namespace suite::kernel;

void SetMode(Mode mode) { State().mode = mode; }

Mode GetMode() { return State().mode; }

bool IsVirtual() { return GetMode() == Mode::virtual_time; }

uint64_t Now() {
  Guard lock(Lock());
  return NowLocked();
}

void SetNow(uint64_t ms) {
  Guard lock(Lock());
  State().virtualNow = std::max(State().virtualNow, ms);
}

void AdoptCurrentThread() {
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  me->foreign = false;
  if (me->counted) return;
  me->counted = true;
  ThreadBecameRunnable(me);
}

BlockingRegion::BlockingRegion() {
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  ThreadStoppedRunning(me);
}

BlockingRegion::~BlockingRegion() {
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  ThreadBecameRunnable(me);
}

void RunUntilIdle() {
  AdoptCurrentThread();
  Guard lock(Lock());
  if (State().mode != Mode::virtual_time) return;
  Waiter w;
  w.idleWatch = true;
  Block(lock, w);
}

namespace {
void SleepUntil(uint64_t deadline) {
  Guard lock(Lock());
  Waiter w;
  w.deadline = deadline;
  Block(lock, w);
}
}  // namespace

void AdvanceBy(uint64_t ms) {
  AdoptCurrentThread();
  SleepUntil(Now() + ms);
  RunUntilIdle();
}

bool RunUntil(const std::function<bool()>& condition, uint64_t limitMs) {
  AdoptCurrentThread();
  const uint64_t end = Now() + limitMs;
  for (;;) {
    RunUntilIdle();
    if (condition()) return true;
    const uint64_t now = Now();
    if (now >= end) return false;
    // Wall mode has no deadlines to jump to: poll.
    SleepUntil(std::min(IsVirtual() ? NextDeadline() : now + 5, end));
  }
}

uint64_t NextDeadline() {
  Guard lock(Lock());
  uint64_t earliest = kNoDeadline;
  for (Waiter* w : State().timed) earliest = std::min(earliest, w->deadline);
  return earliest;
}

int RunnableThreads() {
  Guard lock(Lock());
  return State().runnable;
}

}  // namespace suite::clock
