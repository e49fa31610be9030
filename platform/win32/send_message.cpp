// SendMessage and its relatives.  A message for a window of the calling
// thread calls its procedure at once; for another thread's window it is
// queued to that thread, which runs it the next time it looks at its queue
// or waits for a reply of its own, while the sender waits in the layer and
// runs the messages sent to it meanwhile (so two threads that send to each
// other do not deadlock).
#include <algorithm>
#include <cstring>

#include "suite/clock.h"
#include "user.h"

namespace suite::user {
namespace {

thread_local SentMessage* t_running = nullptr;  // the sent message this thread runs

void CompleteLocked(SentMessage& sent, LRESULT result) {
  if (sent.done) return;
  sent.result = result;
  sent.done = true;
  if (sent.sender) sent.sender->SignalChanged();
}

// WM_COPYDATA carries a pointer; the receiver gets its own copy of the
// structure and the bytes for the time of the call.
void CopyData(SentMessage& sent) {
  if (sent.message != WM_COPYDATA || sent.lParam == 0) return;
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(sent.lParam);
  sent.copy = *data;
  if (data->lpData && data->cbData) {
    const auto* bytes = static_cast<const BYTE*>(data->lpData);
    sent.copyBytes.assign(bytes, bytes + data->cbData);
    sent.copy.lpData = sent.copyBytes.data();
  } else {
    sent.copy.lpData = nullptr;
  }
  sent.lParam = reinterpret_cast<LPARAM>(&sent.copy);
}

void Unqueue(MessageQueue& queue, const std::shared_ptr<SentMessage>& sent) {
  auto it = std::find(queue.incoming.begin(), queue.incoming.end(), sent);
  if (it != queue.incoming.end()) queue.incoming.erase(it);
}

enum class SendResult { done, invalidWindow, timedOut };

// Sends and waits until `deadline`.
SendResult Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint64_t deadline, bool wait,
                LRESULT* result) {
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  CopyData(*sent);
  *result = 0;

  auto me = kernel::CurrentThreadShared();
  Guard lock(kernel::Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) return SendResult::invalidWindow;
  if (w->thread == me) {
    lock.unlock();
    *result = CallWindowHere(hwnd, sent->message, sent->wParam, sent->lParam, false);
    return SendResult::done;
  }
  std::shared_ptr<ThreadRec> target = w->thread;
  MessageQueue& theirs = QueueLocked(target.get());
  if (wait) sent->sender = QueueSharedLocked(me.get());
  theirs.incoming.push_back(sent);
  theirs.changed |= QS_SENDMESSAGE;
  theirs.SignalChanged();
  if (!wait) return SendResult::done;

  MessageQueue& mine = *sent->sender;
  for (;;) {
    if (sent->done) {
      *result = sent->result;
      return SendResult::done;
    }
    if (ProcessOneSentLocked(lock, mine)) continue;
    if (target->exited) {  // its windows went with it
      Unqueue(theirs, sent);
      return SendResult::done;
    }
    mine.wait = QueueWait{QueueWait::Kind::reply};
    mine.wait.reply = sent.get();
    const DWORD r = WaitWithQueueLocked(lock, mine, {target.get()}, false, deadline);
    if (r == WAIT_TIMEOUT && !sent->done) {
      Unqueue(theirs, sent);
      sent->sender.reset();  // abandoned: a late run completes into nothing
      return SendResult::timedOut;
    }
  }
}

}  // namespace

void DeliverSent(const std::shared_ptr<SentMessage>& sent) {
  SentMessage* outer = t_running;
  t_running = sent.get();
  const LRESULT result = CallWindowHere(sent->hwnd, sent->message, sent->wParam, sent->lParam, true);
  t_running = outer;
  Guard lock(kernel::Lock());
  CompleteLocked(*sent, result);
}

}  // namespace suite::user

using namespace suite::user;

extern "C" {

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      Guard lock(suite::kernel::Lock());
      tops = TopLevelLocked();
    }
    for (HWND top : tops) SendMessageA(top, message, wParam, lParam);
    return 0;
  }
  LRESULT result;
  if (Send(hwnd, message, wParam, lParam, suite::kernel::kNoDeadline, true, &result) == SendResult::invalidWindow)
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return result;
}

LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                   UINT timeoutMs, PDWORD_PTR result) {
  const uint64_t deadline = suite::clock::Now() + timeoutMs;
  LRESULT value;
  switch (Send(hwnd, message, wParam, lParam, deadline, true, &value)) {
    case SendResult::invalidWindow:
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    case SendResult::timedOut:
      SetLastError(ERROR_TIMEOUT);
      return 0;
    case SendResult::done:
      break;
  }
  if (result) *result = static_cast<DWORD_PTR>(value);
  return 1;
}

BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  LRESULT ignored;
  if (Send(hwnd, message, wParam, lParam, suite::kernel::kNoDeadline, false, &ignored) == SendResult::invalidWindow) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI InSendMessage(void) { return t_running != nullptr; }

BOOL WINAPI ReplyMessage(LRESULT result) {
  if (!t_running) return FALSE;
  Guard lock(suite::kernel::Lock());
  CompleteLocked(*t_running, result);
  return TRUE;
}

}  // extern "C"
