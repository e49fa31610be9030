// Threads: CreateThread and friends, thread records, the last-error value.
#include <atomic>
#include <map>
#include <thread>

#include <unistd.h>

#include "kernel.h"
#include "suite/clock.h"

namespace suite::kernel {
namespace {

void Finish(ThreadRec* rec, DWORD code);

// The calling thread's record.  However the thread was started, it leaves
// the clock's count when it ends; except the main thread, whose end is the
// process's: its leaving would let virtual time wake the other threads into
// the static destructors.
struct CurrentRecord {
  std::shared_ptr<ThreadRec> rec;
  ~CurrentRecord() {
    if (rec && gettid() != getpid()) Finish(rec.get(), 0);
  }
};
thread_local CurrentRecord t_current;
thread_local DWORD t_lastError = 0;

struct ExitThreadSignal {
  DWORD code;
};

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::map<DWORD, std::weak_ptr<ThreadRec>>& Registry() {
  static std::map<DWORD, std::weak_ptr<ThreadRec>> threads;
  return threads;
}

std::shared_ptr<ThreadRec> NewThreadRec() {
  static std::atomic<DWORD> nextId{0x1000};
  auto rec = std::make_shared<ThreadRec>();
  rec->id = nextId.fetch_add(4);
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end();)  // drop the dead
    it = it->second.expired() ? registry.erase(it) : std::next(it);
  registry[rec->id] = rec;
  return rec;
}

void Finish(ThreadRec* rec, DWORD code) {
  Guard lock(Lock());
  if (rec->exited) return;
  rec->exitCode = code;
  rec->exited = true;
  rec->SignalChanged();
  ThreadStoppedRunning(rec);
  rec->counted = false;
}

}  // namespace

ThreadRec* CurrentThread() { return CurrentThreadShared().get(); }

std::shared_ptr<ThreadRec> CurrentThreadShared() {
  if (!t_current.rec) {
    t_current.rec = NewThreadRec();
    t_current.rec->foreign = true;
  }
  return t_current.rec;
}

namespace {
// A program's main thread runs its message loop and, in a test, the test:
// the clock knows it from the start, so nobody has to remember to adopt it.
[[maybe_unused]] const bool g_mainThreadKnown = [] {
  if (gettid() == getpid()) suite::clock::AdoptCurrentThread();
  return true;
}();
}  // namespace

std::shared_ptr<ThreadRec> FindThread(DWORD id) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second.lock();
}

}  // namespace suite::kernel

using namespace suite::kernel;

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD error) { t_lastError = error; }

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto rec = NewThreadRec();
  rec->machine = CurrentThread()->machine;
  {
    // Counted from this moment, so the clock cannot move before the new
    // thread has had its first chance to run.
    Guard lock(Lock());
    rec->counted = true;
    if (flags & CREATE_SUSPENDED)
      rec->suspendCount = 1;
    else
      ThreadBecameRunnable(rec.get());
  }
  try {
    std::thread([rec, start, parameter] {
      t_current.rec = rec;
      {
        Guard lock(Lock());
        while (rec->suspendCount > 0) rec->gate.wait(lock);
      }
      DWORD code;
      try {
        code = start(parameter);
      } catch (const ExitThreadSignal& exit) {
        code = exit.code;
      }
      Finish(rec.get(), code);
    }).detach();
  } catch (const std::system_error&) {
    Finish(rec.get(), 0);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = rec->id;
  return NewHandle(rec);
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  auto rec = ResolveAs<ThreadRec>(thread);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  Guard lock(Lock());
  const DWORD previous = static_cast<DWORD>(rec->suspendCount);
  if (rec->suspendCount > 0 && --rec->suspendCount == 0) {
    ThreadBecameRunnable(rec.get());
    rec->gate.notify_all();
  }
  return previous;
}

DWORD WINAPI SuspendThread(HANDLE thread) {
  // Only threads that have not started yet can be held: a running thread
  // cannot be stopped at an arbitrary point here.
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

void WINAPI ExitThread(DWORD exitCode) { throw ExitThreadSignal{exitCode}; }

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto rec = ResolveAs<ThreadRec>(thread);
  if (!rec || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard lock(Lock());
  *exitCode = rec->exitCode;
  return TRUE;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  auto rec = ResolveAs<ThreadRec>(thread);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard lock(Lock());
  rec->priority = priority;
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE thread) {
  auto rec = ResolveAs<ThreadRec>(thread);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  Guard lock(Lock());
  return rec->priority;
}

DWORD WINAPI GetCurrentThreadId(void) { return CurrentThread()->id; }

DWORD WINAPI GetThreadId(HANDLE thread) {
  auto rec = ResolveAs<ThreadRec>(thread);
  return rec ? rec->id : 0;
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

}  // extern "C"
