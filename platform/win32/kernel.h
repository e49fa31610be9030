// Inside the kernel-object layer: the one kernel lock, waiters, waitable
// objects, thread records and the handle table.  Every waitable object of
// the platform (events, threads, message queues, critical sections) is built
// on these, so the suite clock sees every block and every wake-up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "winbase.h"

namespace suite::machine {
class Machine;
}

namespace suite::kernel {

struct ThreadRec;

// The kernel lock guards every object below and the clock's bookkeeping.
std::mutex& Lock();
using Guard = std::unique_lock<std::mutex>;

constexpr uint64_t kNoDeadline = UINT64_MAX;

// One blocked thread.  The waker marks it woken (and runnable, for the
// clock) before the waiter itself gets to run, so virtual time cannot move
// between a wake-up and the woken thread's next step.
class KObject;
struct Waiter {
  std::condition_variable cv;
  ThreadRec* thread = nullptr;
  uint64_t deadline = kNoDeadline;
  bool woken = false;
  bool timedOut = false;
  bool idleWatch = false;  // RunUntilIdle: woken when all others block
  // The wait this waiter belongs to, for PulseEvent, which hands its
  // signal over directly (pulsedBy) instead of leaving it to be seen.
  std::span<KObject* const> objects;
  bool waitAll = false;
  KObject* pulsedBy = nullptr;
};

// Blocks the caller (lock held) until Wake or the deadline.  Returns false
// when the deadline passed first.
bool Block(Guard& lock, Waiter& waiter);
// Wakes a blocked waiter (lock held); a second wake is a no-op.
void Wake(Waiter& waiter);

// The clock's mode, readable with or without the lock.
bool IsVirtualMode();

// Clock bookkeeping, lock held.  Time is the calling thread's (or the
// given thread's): virtual time for threads the clock knows, wall time for
// foreign threads, whose waits run on wall time.
uint64_t NowLocked();
uint64_t NowLocked(const ThreadRec* thread);
void ThreadBecameRunnable(ThreadRec* thread);
void ThreadStoppedRunning(ThreadRec* thread);  // exit or suspension
// A foreign thread that waits in the layer joins the count (lock held).
void JoinCountLocked(ThreadRec* thread);

// A waitable object.  State changes happen under the kernel lock; after a
// change that may satisfy a wait, call SignalChanged.
class KObject {
 public:
  virtual ~KObject() = default;
  virtual bool IsSignaled(ThreadRec* by) const = 0;
  // Takes the signal (auto-reset events consume it).  Called only right
  // after IsSignaled returned true, lock held.
  // Returns false when the signal was lost meanwhile (another process took
  // a shared auto-reset event).
  virtual bool Acquire(ThreadRec* by) { return true; }
  // Wall mode: an object whose state can change from another process is
  // polled by its waiters.
  virtual bool NeedsPolling() const { return false; }

  void AddWaiter(Waiter* w) { waiters_.push_back(w); }
  void RemoveWaiter(Waiter* w);
  void SignalChanged();

 protected:
  const std::vector<Waiter*>& Waiters() const { return waiters_; }

 private:
  std::vector<Waiter*> waiters_;
};

// A thread: waitable (signalled when it ends), with the state the clock and
// the message layer keep.
struct MessageQueue;
struct ThreadRec : KObject {
  DWORD id = 0;
  // Not started by CreateThread, not adopted: a library's thread, say.
  // It joins the clock's count when it first waits in the layer.
  bool foreign = false;
  bool counted = false;  // in the clock's count
  bool running = false;  // counted and not blocked (what the clock sums)
  int suspendCount = 0;
  bool exited = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  std::condition_variable gate;  // a suspended thread waits here
  std::shared_ptr<MessageQueue> queue;  // created on first use
  std::shared_ptr<machine::Machine> machine;  // null: the default machine

  bool IsSignaled(ThreadRec*) const override { return exited; }
};

// The calling thread's record; threads not started by CreateThread get an
// uncounted one on first use.
ThreadRec* CurrentThread();
std::shared_ptr<ThreadRec> CurrentThreadShared();
std::shared_ptr<ThreadRec> FindThread(DWORD id);

// Handle table (kernel objects only).
HANDLE NewHandle(std::shared_ptr<KObject> object);
std::shared_ptr<KObject> Resolve(HANDLE handle);
bool CloseKernelHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> ResolveAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(Resolve(handle));
}

// Waits on several objects (lock held).  Returns the WAIT_ codes.
DWORD WaitLocked(Guard& lock, std::span<KObject* const> objects, bool waitAll, DWORD milliseconds);

// Resolves handles into objects for a wait; false when one is not a
// waitable handle.
bool ResolveAll(std::span<const HANDLE> handles, std::vector<std::shared_ptr<KObject>>& out);

}  // namespace suite::kernel
