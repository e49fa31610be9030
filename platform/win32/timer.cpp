// Timers: SetTimer and KillTimer, and the WM_TIMER messages a queue makes
// of them.
//
// A timer lives on the queue of its window's thread (or of the thread that
// set it, without a window).  It keeps a fixed schedule: due every period
// after it was set.  WM_TIMER is made when the owner looks at its queue
// and the timer is due, at most one at a time; periods that passed while
// nobody looked fold into that one message, as Windows does.
#include <algorithm>

#include "user.h"

namespace suite::user {
namespace {

constexpr UINT kMinimumElapse = 10;  // USER_TIMER_MINIMUM
constexpr UINT kMaximumElapse = 0x7FFFFFFF;

bool Matches(const Timer& t, HWND filter) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return t.hwnd == nullptr;
  return t.hwnd == filter || IsDescendantLocked(filter, t.hwnd);
}

// The timers the queue's current wait would take.
bool Wanted(const MessageQueue& q, const Timer& t) {
  switch (q.wait.kind) {
    case QueueWait::Kind::get: {
      const MSG m{nullptr, WM_TIMER, 0, 0, 0, {}};
      return MessageMatches(m, nullptr, q.wait.first, q.wait.last) && Matches(t, q.wait.hwnd);
    }
    case QueueWait::Kind::mask:
      return (q.wait.mask & QS_TIMER) != 0;
    default:
      return false;
  }
}

UINT_PTR g_nextThreadTimer = 0x7FF0;  // thread timer ids, lock held

}  // namespace

uint64_t NextTimerDueLocked(const MessageQueue& q) {
  uint64_t next = kernel::kNoDeadline;
  for (const Timer& t : q.timers)
    if (Wanted(q, t)) next = std::min(next, t.due);
  return next;
}

bool TimerDueLocked(const MessageQueue& q, HWND filter, uint64_t now) {
  return std::any_of(q.timers.begin(), q.timers.end(),
                     [&](const Timer& t) { return t.due <= now && Matches(t, filter); });
}

bool TakeTimerLocked(MessageQueue& q, HWND filter, bool remove, MSG* out) {
  const uint64_t now = kernel::NowLocked();
  Timer* first = nullptr;
  for (Timer& t : q.timers)
    if (t.due <= now && Matches(t, filter) && (!first || t.due < first->due)) first = &t;
  if (!first) return false;
  *out = MSG{first->hwnd, WM_TIMER, first->id, reinterpret_cast<LPARAM>(first->proc), static_cast<DWORD>(now), {}};
  if (remove) first->due += ((now - first->due) / first->period + 1) * first->period;
  return true;
}

void RemoveWindowTimersLocked(MessageQueue& q, HWND hwnd) {
  std::erase_if(q.timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

bool IsTimerProcLocked(const MessageQueue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  return std::any_of(q.timers.begin(), q.timers.end(),
                     [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

}  // namespace suite::user

using namespace suite::user;
using suite::kernel::Lock;

extern "C" {

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  ThreadRec* me = suite::kernel::CurrentThread();
  Guard lock(Lock());
  MessageQueue* q;
  if (hwnd) {
    Window* w = WindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = &QueueLocked(w->thread.get());
  } else {
    q = &QueueLocked(me);
  }
  const uint64_t period = std::clamp(elapseMs, kMinimumElapse, kMaximumElapse);
  const uint64_t due = suite::kernel::NowLocked() + period;
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != q->timers.end()) {
    *it = Timer{hwnd, id, period, due, proc};
  } else {
    if (!hwnd) {  // a new thread timer gets an id of its own
      do {
        id = g_nextThreadTimer = g_nextThreadTimer >= 0xFFFF ? 0x7FF0 : g_nextThreadTimer + 1;
      } while (std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
    q->timers.push_back(Timer{hwnd, id, period, due, proc});
  }
  q->timersChanged = true;
  q->SignalChanged();
  return hwnd && id == 0 ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  ThreadRec* me = suite::kernel::CurrentThread();
  Guard lock(Lock());
  MessageQueue* q;
  if (hwnd) {
    Window* w = WindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = &QueueLocked(w->thread.get());
  } else {
    q = &QueueLocked(me);
  }
  const auto removed =
      std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (removed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A WM_TIMER the owner has peeked at but not removed is made afresh on
  // each look, so nothing of the dead timer is left behind.
  q->timersChanged = true;
  q->SignalChanged();
  return TRUE;
}

}  // extern "C"
