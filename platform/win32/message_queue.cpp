// Per-thread message queues: posting, GetMessage and PeekMessage, WM_QUIT,
// WaitMessage, MsgWaitForMultipleObjects and the queue status.
//
// A queue hands out, in this order: sent messages from other threads (run
// at once, whatever the filter), posted messages in arrival order, WM_QUIT
// once no posted message matches, then WM_TIMER for a due timer.  Waiting
// for messages is a wait of the layer on the queue object, so the virtual
// clock sees it and jumps to the next timer's due time.
#include <algorithm>

#include "user.h"

namespace suite::kernel {

// A pending quit has no entry in `posted`, so it is counted by hand here. Timers are looked up
// afresh because being due depends on the current time.
DWORD MessageQueue::PresentBits() const {
  DWORD bits = quitPending ? QS_POSTMESSAGE : 0;
  for (const auto& m : posted) bits |= m.kind;
  if (!incoming.empty()) bits |= QS_SENDMESSAGE;
  if (user::TimerDueLocked(*this, nullptr, NowLocked())) bits |= QS_TIMER;
  return bits;
}

// Tells whether the wait recorded in `wait` would find something now. The get case has to agree
// with PeekLocked: a yes where PeekLocked finds nothing would wake GetMessageA over and over
// without progress.
bool MessageQueue::ConditionHolds() const {
  using Kind = user::QueueWait::Kind;
  switch (wait.kind) {
    case Kind::none:
      return false;
    case Kind::reply:
      return wait.reply->done;
    case Kind::get: {
      for (const auto& m : posted)
        if (user::MessageMatches(m.msg, wait.hwnd, wait.first, wait.last)) return true;
      const MSG quit{nullptr, WM_QUIT, 0, 0, 0, {}};
      // WM_QUIT is held against the range alone; the window filter does not keep it back, just as
      // in PeekLocked.
      if (quitPending && user::MessageMatches(quit, nullptr, wait.first, wait.last)) return true;
      const MSG timer{nullptr, WM_TIMER, 0, 0, 0, {}};
      return user::MessageMatches(timer, nullptr, wait.first, wait.last) &&
             user::TimerDueLocked(*this, wait.hwnd, NowLocked());
    }
    case Kind::mask: {
      // Without inputAvailable, only bits set since the last peek or status call count, so input
      // the thread has already looked at does not end the wait.
      DWORD bits = wait.inputAvailable ? PresentBits() : changed;
      if (user::TimerDueLocked(*this, nullptr, NowLocked())) bits |= QS_TIMER;
      return (bits & wait.mask) != 0;
    }
  }
  return false;
}

bool MessageQueue::IsSignaled(ThreadRec*) const {
  // A sent message or a changed timer signals the queue whatever the wait asked for: the thread
  // has to wake to run the first and to work out a new time-out for the second.
  return !incoming.empty() || timersChanged || ConditionHolds();
}

}  // namespace suite::kernel

namespace suite::user {
namespace {

thread_local LONG t_messageTime = 0;
thread_local bool t_inIdleHook = false;

bool InRange(UINT message, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  if (first > last) return true;
  return message >= first && message <= last;
}

// Runs the WH_FOREGROUNDIDLE hooks before a thread waits with nothing to do.
void RunIdleHooks() {
  // The flag keeps a hook that itself waits for messages from starting the hooks again on the same
  // thread.
  if (t_inIdleHook || !HasHooks(WH_FOREGROUNDIDLE)) return;
  t_inIdleHook = true;
  CallHooks(WH_FOREGROUNDIDLE, HC_ACTION, 0, 0);
  t_inIdleHook = false;
}

bool ValidFilter(HWND hwnd) {
  return hwnd == nullptr || hwnd == reinterpret_cast<HWND>(-1) || WindowLocked(hwnd) != nullptr;
}

// Takes the next message the filter allows (lock held).
bool PeekLocked(MessageQueue& q, HWND hwnd, UINT first, UINT last, bool remove, MSG* out) {
  // Any look at the queue marks its input as seen, even if nothing matches or the message stays. A
  // later MsgWaitForMultipleObjects then waits for newer input.
  q.changed = 0;
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!MessageMatches(it->msg, hwnd, first, last)) continue;
    *out = it->msg;
    if (remove) q.posted.erase(it);
    return true;
  }
  // Reached only when no posted message matched, which is what puts WM_QUIT behind them. Without
  // `remove` the flag stays set and the next call finds the quit again.
  if (q.quitPending && InRange(WM_QUIT, first, last)) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(kernel::NowLocked()), {}};
    if (remove) q.quitPending = false;
    return true;
  }
  return InRange(WM_TIMER, first, last) && TakeTimerLocked(q, hwnd, remove, out);
}

// What a thread does with a message it has just been handed.
void Retrieved(MSG* msg, UINT removeFlags) {
  // The hooks get the caller's own MSG and may change it, so the time is read after they return.
  // Call this with the lock released, since hooks can call back into the queue functions.
  if (HasHooks(WH_GETMESSAGE)) CallHooks(WH_GETMESSAGE, HC_ACTION, removeFlags, reinterpret_cast<LPARAM>(msg));
  t_messageTime = static_cast<LONG>(msg->time);
}

constexpr DWORD kPosted = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

}  // namespace

bool MessageMatches(const MSG& msg, HWND filter, UINT first, UINT last) {
  if (!InRange(msg.message, first, last)) return false;
  if (filter == nullptr) return true;
  // A filter of -1 selects messages posted to the thread itself, which carry no window.
  if (filter == reinterpret_cast<HWND>(-1)) return msg.hwnd == nullptr;
  return msg.hwnd == filter || IsDescendantLocked(filter, msg.hwnd);
}

// The queue is made on first use, by its own thread or by one that posts to it. The shared pointer
// lets a caller keep the queue beyond the lock.
std::shared_ptr<MessageQueue> QueueSharedLocked(ThreadRec* thread) {
  if (!thread->queue) {
    thread->queue = std::make_shared<MessageQueue>();
    thread->queue->threadId = thread->id;
  }
  return thread->queue;
}

MessageQueue& QueueLocked(ThreadRec* thread) { return *QueueSharedLocked(thread); }

void PostLocked(MessageQueue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD kind, bool front) {
  const QueuedMessage m{MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(kernel::NowLocked()), {}}, kind};
  if (front)
    q.posted.push_front(m);
  else
    q.posted.push_back(m);
  // The new bits must be set before the signal, because a mask wait decides by `changed` whether
  // this message is one it wants.
  q.changed |= kind;
  q.SignalChanged();
}

void PurgeWindowMessagesLocked(MessageQueue& q, HWND hwnd) {
  // Only messages for exactly this window go; those for its children and for the thread stay.
  std::erase_if(q.posted, [hwnd](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
}

bool ProcessOneSentLocked(Guard& lock, MessageQueue& q) {
  if (q.incoming.empty()) return false;
  // The entry leaves the list before the lock is dropped, so a nested call during delivery cannot
  // run it twice. After a true result the caller must look at the queue again, as anything may
  // have changed meanwhile.
  std::shared_ptr<SentMessage> sent = std::move(q.incoming.front());
  q.incoming.pop_front();
  lock.unlock();
  DeliverSent(sent);
  lock.lock();
  return true;
}

DWORD WaitWithQueueLocked(Guard& lock, MessageQueue& q, std::vector<KObject*> objects, bool waitAll,
                          uint64_t deadline) {
  // Cleared before the due time is read, so a timer changed during the wait signals the queue and
  // the caller comes back to compute a new time-out.
  q.timersChanged = false;
  const uint64_t now = kernel::NowLocked();
  const uint64_t until = std::min(deadline, NextTimerDueLocked(q));
  DWORD ms = INFINITE;
  // With now = 1000, a deadline of 6000 and a timer due at 1200, the wait is 200 ms. A finite wait
  // is capped one below INFINITE so that it cannot turn into an endless one.
  if (until != kernel::kNoDeadline) ms = until <= now ? 0 : static_cast<DWORD>(std::min<uint64_t>(until - now, INFINITE - 1));
  // The queue goes last, so its index equals the number of the caller's own objects.
  objects.push_back(&q);
  const DWORD result = kernel::WaitLocked(lock, objects, waitAll, ms);
  q.wait = QueueWait{};
  // A wake-up for a due timer is the queue's; a time-out is the caller's
  // only when its own deadline has passed.
  if (result == WAIT_TIMEOUT && kernel::NowLocked() < deadline) return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size() - 1);
  return result;
}

}  // namespace suite::user

using namespace suite::user;
using suite::kernel::CurrentThread;
using suite::kernel::CurrentThreadShared;
using suite::kernel::FindThread;
using suite::kernel::Lock;
using suite::kernel::NowLocked;

extern "C" {

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lParam of WM_COPYDATA points to the sender's data, which is only sure to exist while a
  // send is in progress.
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  auto thread = FindThread(threadId);
  Guard lock(Lock());
  // The thread may end between the lookup and the lock, so `exited` is tested under the lock.
  if (!thread || thread->exited) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  PostLocked(QueueLocked(thread.get()), nullptr, message, wParam, lParam, kPosted);
  return TRUE;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr) return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  Guard lock(Lock());
  if (hwnd == HWND_BROADCAST) {
    // Each message goes to the queue of the thread that owns the window; a handle that no longer
    // names a window is skipped.
    for (HWND top : std::vector<HWND>(TopLevelLocked()))
      if (Window* w = WindowLocked(top)) PostLocked(QueueLocked(w->thread.get()), top, message, wParam, lParam, kPosted);
    return TRUE;
  }
  Window* w = WindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  PostLocked(QueueLocked(w->thread.get()), hwnd, message, wParam, lParam, kPosted);
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  MessageQueue& q = QueueLocked(me);
  // Only a flag and a code are kept, so a second call before the quit is taken replaces the code.
  q.quitPending = true;
  q.quitCode = exitCode;
  q.changed |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  q.SignalChanged();
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  MessageQueue& q = QueueLocked(me);
  while (ProcessOneSentLocked(lock, q)) {
  }
  // Checked after the sent messages have run, because one of them may have destroyed the window.
  if (!ValidFilter(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!PeekLocked(q, hwnd, first, last, (removeFlags & PM_REMOVE) != 0, msg)) return FALSE;
  lock.unlock();
  Retrieved(msg, removeFlags);
  return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  ThreadRec* me = CurrentThread();
  bool idleRan = false;
  Guard lock(Lock());
  MessageQueue& q = QueueLocked(me);
  for (;;) {
    if (ProcessOneSentLocked(lock, q)) continue;
    if (!ValidFilter(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (PeekLocked(q, hwnd, first, last, true, msg)) break;
    // The hooks run once before each wait, without the lock. The loop then looks again, as a hook
    // may have posted the very message that makes waiting needless.
    if (!idleRan) {
      idleRan = true;
      lock.unlock();
      RunIdleHooks();
      lock.lock();
      continue;
    }
    // The filter has to be recorded before waiting, because IsSignaled reads it;
    // WaitWithQueueLocked clears it afterwards.
    q.wait = QueueWait{QueueWait::Kind::get, hwnd, first, last};
    WaitWithQueueLocked(lock, q, {}, false, suite::kernel::kNoDeadline);
    idleRan = false;
  }
  lock.unlock();
  Retrieved(msg, PM_REMOVE);
  // The test follows the hooks, so it sees the message as they left it. A WM_QUIT posted like any
  // other message gives 0 too.
  return msg->message == WM_QUIT ? 0 : 1;
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                         DWORD flags) {
  // The queue takes one place in the wait, which leaves room for one handle fewer than
  // MAXIMUM_WAIT_OBJECTS.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Holds the objects while the lock is released, so closing a handle elsewhere does not leave the
  // wait with a dangling pointer.
  std::vector<std::shared_ptr<KObject>> owned;
  if (!suite::kernel::ResolveAll(std::span(handles, count), owned)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::vector<KObject*> objects;
  for (auto& o : owned) objects.push_back(o.get());
  ThreadRec* me = CurrentThread();
  bool idleRan = false;
  Guard lock(Lock());
  // Fixed once, so running sent messages in between does not lengthen the caller's time-out.
  const uint64_t deadline = milliseconds == INFINITE ? suite::kernel::kNoDeadline : NowLocked() + milliseconds;
  MessageQueue& q = QueueLocked(me);
  for (;;) {
    if (ProcessOneSentLocked(lock, q)) continue;
    q.wait = QueueWait{QueueWait::Kind::mask};
    // Sent messages are run by this loop and are not reported as input, even if the caller's mask
    // names them.
    q.wait.mask = wakeMask & ~QS_SENDMESSAGE;
    q.wait.inputAvailable = (flags & MWMO_INPUTAVAILABLE) != 0;
    if (!idleRan && !q.ConditionHolds()) {
      idleRan = true;
      q.wait = QueueWait{};
      lock.unlock();
      RunIdleHooks();
      lock.lock();
      continue;
    }
    const DWORD result = WaitWithQueueLocked(lock, q, objects, (flags & MWMO_WAITALL) != 0, deadline);
    // An object, a time-out or a failure goes straight back; only the queue's own index needs a
    // closer look.
    if (result != WAIT_OBJECT_0 + count) return result;
    // The queue woke us: for our input, or only to run a sent message or
    // to see a changed timer.
    q.wait = QueueWait{QueueWait::Kind::mask};
    q.wait.mask = wakeMask & ~QS_SENDMESSAGE;
    q.wait.inputAvailable = (flags & MWMO_INPUTAVAILABLE) != 0;
    const bool input = q.ConditionHolds();
    q.wait = QueueWait{};
    if (input) return result;
    // A sent message that arrived right at the deadline is still run: the loop goes round once
    // more and then waits for 0 ms.
    if (NowLocked() >= deadline && q.incoming.empty()) return WAIT_TIMEOUT;
    idleRan = false;
  }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

BOOL WINAPI WaitMessage(void) {
  // With no handles the queue has index 0, so WAIT_OBJECT_0 means input.
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  MessageQueue& q = QueueLocked(me);
  const DWORD present = q.PresentBits() & flags;
  const DWORD changed = q.changed & flags;
  // Only the bits asked about are marked as seen. The result holds the new bits in its low word
  // and those present in its high word.
  q.changed &= ~flags;
  return MAKELONG(changed, present);
}

BOOL WINAPI GetInputState(void) {
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  // Messages from PostMessageA are stored as posted kinds, so a posted WM_KEYDOWN does not count
  // as key input here.
  return (QueueLocked(me).PresentBits() & (QS_KEY | QS_MOUSEBUTTON)) != 0;
}

LONG WINAPI GetMessageTime(void) { return t_messageTime; }

DWORD WINAPI GetMessagePos(void) { return 0; }

}  // extern "C"
