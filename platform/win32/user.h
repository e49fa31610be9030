// Inside the user layer: message queues, window and class records, timers,
// and the helpers the files of the layer share.  Everything here is guarded
// by the one kernel lock (kernel.h); window procedures, hooks and observers
// are always called with it released.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kernel.h"
#include "suite/window_observer.h"
#include "winuser.h"

namespace suite::user {

using kernel::Guard;
using kernel::KObject;
using kernel::ThreadRec;

// A posted message and the queue-status bit it raises.
struct QueuedMessage {
  MSG msg;
  DWORD kind;
};

using kernel::MessageQueue;

// A message sent to another thread's window.  The sender waits until `done`
// (or its time-out); the receiver's thread runs the window procedure.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  COPYDATASTRUCT copy{};  // WM_COPYDATA: the receiver sees a private copy
  std::vector<BYTE> copyBytes;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<MessageQueue> sender;  // null: nobody waits (notify, abandoned)
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  uint64_t period;
  uint64_t due;
  TIMERPROC proc;
};

// What the queue's owner is waiting for, while it waits.
struct QueueWait {
  enum class Kind { none, get, mask, reply } kind = Kind::none;
  HWND hwnd = nullptr;  // get: the window filter
  UINT first = 0, last = 0;  // get: the message range
  DWORD mask = 0;  // mask: QS_ bits
  bool inputAvailable = false;  // mask: any queued input counts, not only new
  const SentMessage* reply = nullptr;  // reply: the sent message awaited
};

}  // namespace suite::user

namespace suite::kernel {

// A thread's message queue; waitable by its owner only.
struct MessageQueue final : KObject {
  DWORD threadId = 0;
  std::deque<user::QueuedMessage> posted;
  std::deque<std::shared_ptr<user::SentMessage>> incoming;
  std::vector<user::Timer> timers;
  bool quitPending = false;
  int quitCode = 0;
  DWORD changed = 0;  // QS_ bits raised since the owner last looked
  bool timersChanged = false;  // a waiter must recompute its wake-up time
  user::QueueWait wait;

  bool IsSignaled(ThreadRec*) const override;
  // The wait condition itself, without the wake-ups for sent messages and
  // timer changes.
  bool ConditionHolds() const;
  DWORD PresentBits() const;
};

}  // namespace suite::kernel

namespace suite::user {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  LPCSTR menuId = nullptr;  // MAKEINTRESOURCE menu, else null
  std::vector<BYTE> extra;
  int windows = 0;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<ThreadRec> thread;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;  // GWL_ID: the control identifier of a child
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;  // top-level windows only
  bool messageOnly = false;
  bool destroying = false;
  std::vector<HWND> children;  // creation order
  std::string text;
  std::vector<BYTE> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  RECT rect{};  // in the parent's client coordinates (screen for top-level)
  HICON icons[2] = {nullptr, nullptr};  // ICON_SMALL, ICON_BIG
};

// --- queues (message_queue.cpp) ---------------------------------------------
MessageQueue& QueueLocked(ThreadRec* thread);
std::shared_ptr<MessageQueue> QueueSharedLocked(ThreadRec* thread);
void PostLocked(MessageQueue& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD kind,
                bool front = false);
// Runs one sent message waiting in the queue; releases the lock meanwhile.
bool ProcessOneSentLocked(Guard& lock, MessageQueue& queue);
// Runs a sent message on this thread and completes it (send_message.cpp).
void DeliverSent(const std::shared_ptr<SentMessage>& sent);
// Waits (lock held) on the queue's wait condition and `objects`, until
// `deadline`, waking for due timers too.  The queue is index objects.size().
DWORD WaitWithQueueLocked(Guard& lock, MessageQueue& queue, std::vector<KObject*> objects, bool waitAll,
                          uint64_t deadline);
bool MessageMatches(const MSG& msg, HWND filter, UINT first, UINT last);
void PurgeWindowMessagesLocked(MessageQueue& queue, HWND hwnd);

// --- windows (window.cpp) ------------------------------------------------------
// The live window, or null.  Windows of a thread that has ended are dropped.
Window* WindowLocked(HWND hwnd);
std::shared_ptr<Window> WindowSharedLocked(HWND hwnd);
bool IsDescendantLocked(HWND ancestor, HWND hwnd);
std::vector<HWND>& TopLevelLocked();
std::vector<HWND>& MessageOnlyLocked();
extern const HWND kDesktopWindow;
// Calls the window procedure on this thread, with the WH_CALLWNDPROC hooks.
LRESULT CallWindowHere(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool fromOtherThread);

// Keeps a window's text and tells the observers (window_state.cpp).
void StoreText(HWND hwnd, LPCSTR text);

// --- classes (window_class.cpp) ------------------------------------------------
std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name, HINSTANCE instance);
bool SameName(std::string_view a, std::string_view b);

// --- timers (timer.cpp) --------------------------------------------------------
// The earliest due time of a timer the current wait would take.
uint64_t NextTimerDueLocked(const MessageQueue& queue);
bool TimerDueLocked(const MessageQueue& queue, HWND filter, uint64_t now);
bool TakeTimerLocked(MessageQueue& queue, HWND filter, bool remove, MSG* out);
void RemoveWindowTimersLocked(MessageQueue& queue, HWND hwnd);
bool IsTimerProcLocked(const MessageQueue& queue, HWND hwnd, UINT_PTR id, TIMERPROC proc);

// --- hooks (hook.cpp) ----------------------------------------------------------
bool HasHooks(int idHook);
LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam);

// --- observers (window_observer.cpp) -------------------------------------------
void NotifyWindowChange(HWND hwnd, WindowChange change);

}  // namespace suite::user
