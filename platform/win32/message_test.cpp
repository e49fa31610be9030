// Message queues: posting, filters, WM_QUIT, SendMessage across threads,
// the waits that pump sent messages, and the hooks a test driver uses.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "message_test_util.h"
#include "suite/clock.h"
#include "suite/machine.h"

namespace {

using namespace message_test;
using suite::clock::Now;

// The worker collects what it gets until WM_QUIT and returns the quit's wParam, so the exit code 9
// shows that the last message arrived intact as well.
TEST(MessageQueue, PostedMessagesArriveInOrderOnTheirThread) {
  std::vector<std::pair<UINT, DWORD>> seen;
  DWORD workerId = 0;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::function<DWORD()> worker = [&] {
    MSG msg;
    // On Windows a thread has no message queue until it first calls such a function. Peeking
    // before the event is set makes sure of the queue, and PM_NOREMOVE takes nothing out.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(ready);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) seen.emplace_back(msg.message, GetCurrentThreadId());
    return static_cast<DWORD>(msg.wParam);
  };
  HANDLE thread = Spawn(worker, &workerId);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(PostThreadMessageA(workerId, WM_USER + i, i, 0));
  ASSERT_TRUE(PostThreadMessageA(workerId, WM_QUIT, 9, 0));
  // Once the thread has ended, `seen` can be read without a lock, since only the worker wrote to
  // it.
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);

  // Must hold before the loop below indexes the vector.
  ASSERT_EQ(seen.size(), 5u);
  for (UINT i = 0; i < 5; ++i) {
    EXPECT_EQ(seen[i].first, WM_USER + i);
    EXPECT_EQ(seen[i].second, workerId);
  }
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 9u);

  // The thread has ended, and an id nobody has is no better.
  SetLastError(0);
  // The handle is still open here, so the thread's record may outlive the thread; posting has to
  // fail all the same.
  EXPECT_FALSE(PostThreadMessageA(workerId, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(0xFFFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  CloseHandle(thread);
  CloseHandle(ready);
}

TEST(MessageQueue, PeekMessageHonoursRangesWindowsAndNoRemove) {
  HWND a = MakeWindow(nullptr);
  HWND child = MakeWindow(nullptr, "", a, 5);
  HWND b = MakeWindow(nullptr);
  ASSERT_TRUE(a && child && b);
  // Queue: a/WM_USER, thread/WM_APP, b/WM_KEYDOWN, child/WM_USER+1, a/WM_COMMAND.
  auto fill = [&] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The wParams count up in posting order, so a single number tells both which message came out
    // and whether the order was kept.
    PostMessageA(a, WM_USER, 1, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_APP, 2, 0);
    PostMessageA(b, WM_KEYDOWN, 3, 0);
    PostMessageA(child, WM_USER + 1, 4, 0);
    PostMessageA(a, WM_COMMAND, 5, 0);
  };
  // A first and last of 0 stand for no range. With filter `a` and no range the result is 1, 4, 5:
  // the child's message 4 belongs to `a` as well, while 2 has no window and 3 is for `b`.
  struct Case {
    const char* what;
    HWND filter;
    UINT first, last;
    std::vector<WPARAM> expected;  // in the order PM_REMOVE hands them out
  } cases[] = {
      {"no filter", nullptr, 0, 0, {1, 2, 3, 4, 5}},
      {"a range", nullptr, WM_USER, WM_USER + 1, {1, 4}},
      {"one message", nullptr, WM_KEYDOWN, WM_KEYDOWN, {3}},
      {"the key range", nullptr, WM_KEYFIRST, WM_KEYLAST, {3}},
      {"a window and its children", a, 0, 0, {1, 4, 5}},
      {"a window and a range", a, WM_COMMAND, WM_COMMAND, {5}},
      {"thread messages only", reinterpret_cast<HWND>(-1), 0, 0, {2}},
      {"a range nothing is in", nullptr, WM_TIMER, WM_TIMER, {}},
  };
  // The queue is emptied and filled again for each case, so a failure in one does not spill into
  // the next.
  for (const Case& c : cases) {
    fill();
    MSG m;
    // PM_NOREMOVE shows the first match and leaves it in place.
    if (!c.expected.empty()) {
      // Asking twice with PM_NOREMOVE has to give the same message; had the first call removed it,
      // the second would show the next match or none.
      ASSERT_TRUE(PeekMessageA(&m, c.filter, c.first, c.last, PM_NOREMOVE)) << c.what;
      EXPECT_EQ(m.wParam, c.expected.front()) << c.what;
      ASSERT_TRUE(PeekMessageA(&m, c.filter, c.first, c.last, PM_NOREMOVE)) << c.what;
      EXPECT_EQ(m.wParam, c.expected.front()) << c.what;
    }
    std::vector<WPARAM> got;
    while (PeekMessageA(&m, c.filter, c.first, c.last, PM_REMOVE)) got.push_back(m.wParam);
    EXPECT_EQ(got, c.expected) << c.what;
    // What the filter passed over is still there, in order.
    std::vector<WPARAM> rest;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) rest.push_back(m.wParam);
    // Taken and left messages must add up to the five posted, so none is lost or handed out twice.
    EXPECT_EQ(got.size() + rest.size(), 5u) << c.what;
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end())) << c.what;
  }
  SetLastError(0);
  MSG m;
  // PeekMessage returns FALSE for an empty queue too, so only the error code tells a bad window
  // apart. Clearing it first rules out a leftover value.
  EXPECT_FALSE(PeekMessageA(&m, reinterpret_cast<HWND>(0x7777), 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// The quit is requested between messages 1 and 2, yet 2 and 3 still come first, because
// PostQuitMessage sets a flag on the queue and does not take a place in line.
TEST(MessageQueue, QuitComesAfterEveryQueuedMessage) {
  HWND w = MakeWindow(nullptr);
  PostMessageA(w, WM_USER, 1, 0);
  PostQuitMessage(7);
  PostMessageA(w, WM_USER, 2, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 3, 0);
  MSG m;
  std::vector<WPARAM> before;
  BOOL r;
  while ((r = GetMessageA(&m, nullptr, 0, 0)) > 0) before.push_back(m.wParam);
  // The loop also stops at -1, so this makes sure it ended through WM_QUIT and not through an
  // error.
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(before, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is handed out once";

  // A range that leaves WM_QUIT out does not see it.
  PostQuitMessage(1);
  // A peek whose range misses WM_QUIT must leave the quit pending, or the next line would find
  // nothing.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_APP, PM_REMOVE));
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

  // GetMessage reports a bad window as -1, which is why pump loops compare with `> 0` and do not
  // just test for non-zero.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(0x7777), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A window on a thread of its own, pumping messages until WM_QUIT.
struct UiThread {
  // The window is given a pointer to this member, so the object has to outlive the thread; the
  // destructor sees to that by waiting.
  Handler handler;
  HWND hwnd = nullptr;
  DWORD id = 0;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  // Captures `this`, so a UiThread must stay at the address where it was built.
  std::function<DWORD()> body = [this] {
    hwnd = MakeWindow(&handler, "ui");
    SetEvent(ready);
    return static_cast<DWORD>(Pump());
  };

  explicit UiThread(Handler h) : handler(std::move(h)) {
    thread = Spawn(body, &id);
    // Without this wait the constructor could return while `hwnd` is still null, and a test would
    // send to no window.
    WaitForSingleObject(ready, INFINITE);
  }
  ~UiThread() {
    // Takes its place behind messages already posted, so those are handled before the thread ends.
    // The members the thread uses are destroyed only after the wait below.
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 60000);
    CloseHandle(thread);
    CloseHandle(ready);
  }
};

TEST(CrossThreadSend, RunsOnTheWindowsThreadAndReturnsItsResult) {
  DWORD ranOn = 0;
  BOOL inSend = FALSE;
  std::vector<BYTE> received;
  const void* receivedAt = nullptr;
  // The handler writes the test's locals from the other thread. That works without a lock because
  // the test thread is blocked in SendMessageA meanwhile and reads them only once it has returned.
  UiThread ui([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) {
      ranOn = GetCurrentThreadId();
      // True only inside a handler that serves a send from another thread; the check after the
      // send shows that the sending thread does not see it.
      inSend = InSendMessage();
      return static_cast<LRESULT>(w + l);
    }
    if (m == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
      received.assign(static_cast<const BYTE*>(data->lpData), static_cast<const BYTE*>(data->lpData) + data->cbData);
      receivedAt = data->lpData;
      return data->dwData == 0x0200 ? TRUE : FALSE;
    }
    return DefWindowProcA(h, m, w, l);
  });
  // The handler returns w + l, so 20 + 22 has to come back as 42.
  EXPECT_EQ(SendMessageA(ui.hwnd, WM_USER, 20, 22), 42);
  EXPECT_EQ(ranOn, ui.id);
  EXPECT_NE(ranOn, GetCurrentThreadId());
  EXPECT_TRUE(inSend);
  EXPECT_FALSE(InSendMessage());

  DWORD values[2] = {0x11223344, 0x55667788};
  COPYDATASTRUCT data{0x0200, sizeof values, values};
  // Eight bytes cross over. The dwData value lets the handler confirm that the rest of the
  // structure arrived, which it answers with TRUE.
  EXPECT_EQ(SendMessageA(ui.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
  ASSERT_EQ(received.size(), sizeof values);
  EXPECT_EQ(std::memcmp(received.data(), values, sizeof values), 0);
  EXPECT_NE(receivedAt, static_cast<const void*>(values)) << "the receiver gets a copy";
  // A post would return before the receiver reads the data, so this message can only be sent.
  EXPECT_FALSE(PostMessageA(ui.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));

  SetLastError(0);
  EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x7777), WM_USER, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(CrossThreadSend, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // Each thread sends to the other's window; each handler sends back once
  // more before it answers, so both sides wait on each other repeatedly.
  struct Side {
    Handler handler;
    HWND hwnd = nullptr;
    // Points to the other side's hwnd and does not copy it, because that window does not exist yet
    // when the pointer is set.
    HWND* other = nullptr;
    LRESULT total = 0;
  };
  Side sides[2];
  HANDLE created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> made{0};
  std::function<DWORD()> bodies[2];
  HANDLE threads[2];
  for (int i = 0; i < 2; ++i) {
    Side& me = sides[i];
    me.other = &sides[1 - i].hwnd;
    me.handler = [&me](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // Runs while its own thread is waiting for a reply to an earlier send. It works only if a
      // waiting sender still serves messages sent to it.
      if (m == WM_USER) return 1 + (w > 0 ? SendMessageA(*me.other, WM_USER, w - 1, 0) : 0);
      return DefWindowProcA(h, m, w, l);
    };
    bodies[i] = [&me, &made, created] {
      me.hwnd = MakeWindow(&me.handler);
      // The thread that comes second sets the event. Being manual-reset, it lets both through, and
      // neither sends before both windows exist.
      if (++made == 2) SetEvent(created);
      WaitForSingleObject(created, INFINITE);
      for (int n = 0; n < 20; ++n) me.total += SendMessageA(*me.other, WM_USER, 3, 0);
      return 0u;
    };
    threads[i] = Spawn(bodies[i]);
  }
  // Deadlocked threads would leave virtual time free to run out this wait.
  ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, 60000), WAIT_OBJECT_0);
  // A send with w = 3 leads to nested sends with 2, 1 and 0, each level adding 1, so it returns 4;
  // twenty of them make 80.
  EXPECT_EQ(sides[0].total, 80);
  EXPECT_EQ(sides[1].total, 80);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(created);
}

TEST(CrossThreadSend, TimeoutAbandonsABusyReceiver) {
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> ran{false};
  UiThread ui([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) {
      // A plain wait, unlike a message wait, does not run sent messages, so the thread cannot
      // answer until `go` is set.
      WaitForSingleObject(go, INFINITE);  // busy, not looking at its queue
      return 0;
    }
    if (m == WM_USER + 1) {
      ran = true;
      return 5;
    }
    return DefWindowProcA(h, m, w, l);
  });
  // Posted, not sent, so that the test thread is not held up by the blocked handler itself.
  PostMessageA(ui.hwnd, WM_USER, 0, 0);
  // Lets the receiver get as far as its blocking wait before the clock is read.
  suite::clock::RunUntilIdle();
  const uint64_t start = Now();
  // A value the handler never returns, so the check below shows that a timed-out send leaves the
  // result alone.
  DWORD_PTR result = 99;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutA(ui.hwnd, WM_USER + 1, 0, 0, SMTO_NORMAL, 1500, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // The clock is virtual, so the time-out can be checked to the exact millisecond.
  EXPECT_EQ(Now() - start, 1500u);
  EXPECT_EQ(result, 99u);
  SetEvent(go);
  // With the first handler released, the same send now goes through; the earlier time-out has not
  // upset the receiver.
  EXPECT_EQ(SendMessageTimeoutA(ui.hwnd, WM_USER + 1, 0, 0, SMTO_NORMAL, 1500, &result), 1);
  EXPECT_EQ(result, 5u);
  CloseHandle(go);
}

TEST(MsgWait, ReportsObjectsInputAndTimeoutsAndRunsSentMessages) {
  // Auto-reset, so the wait that reports the event also uses it up and the later waits start with
  // it unset.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  int handledHere = 0;
  Handler here = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Returns the id of the thread it runs on, which the sender can then pass back to the test.
    if (m == WM_USER) return ++handledHere, GetCurrentThreadId();
    return DefWindowProcA(h, m, w, l);
  };
  HWND mine = MakeWindow(&here);

  // Timeout, to the millisecond, and the object's index.
  uint64_t start = Now();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 2500, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(Now() - start, 2500u);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 2500, QS_ALLINPUT), WAIT_OBJECT_0);

  // New posted input ends the wait; the same input, already seen, does not.
  PostMessageA(mine, WM_APP, 0, 0);
  // One handle is passed, so index 1 stands for the queue.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  MSG m;
  // Leaves the message in the queue but marks it as seen. The next wait therefore times out, while
  // the one with MWMO_INPUTAVAILABLE still reports it.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_POSTMESSAGE), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 1000, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_KEY), WAIT_TIMEOUT) << "not the input asked for";
  PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);

  // A message sent to this thread while it waits is run here, and the
  // wait goes on to its own end.
  DWORD answeredOn = 0;
  std::function<DWORD()> sender = [&] {
    Sleep(300);
    answeredOn = static_cast<DWORD>(SendMessageA(mine, WM_USER, 0, 0));
    Sleep(300);
    SetEvent(event);
    return 0u;
  };
  HANDLE thread = Spawn(sender);
  start = Now();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  // The send at 300 ms must not end the wait; the event set 300 ms later does, so 600 of the 5000
  // ms have passed.
  EXPECT_EQ(Now() - start, 600u);
  EXPECT_EQ(handledHere, 1);
  // The sender stores this before it sets the event, so the value is there once the wait has
  // returned.
  EXPECT_EQ(answeredOn, GetCurrentThreadId());
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(event);
}

// A hook is a plain function pointer, so its lambda can capture nothing and has to reach the
// window and the counter through globals.
HWND g_driven = nullptr;
int g_idleCalls = 0;

TEST(Hooks, ForegroundIdleLetsADriverActWhileTheThreadWaits) {
  // The way a test driver answers a modal loop: the thread runs the hook
  // whenever it is about to wait with nothing to do.
  Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The quit code is the length of the window's text at that moment: 6 for "dialog", 8 for
    // "answered".
    if (m == WM_COMMAND && w == IDOK) PostQuitMessage(static_cast<int>(GetWindowTextLengthA(h)));
    return DefWindowProcA(h, m, w, l);
  };
  g_driven = MakeWindow(&handler, "dialog");
  HHOOK hook = SetWindowsHookExA(
      WH_FOREGROUNDIDLE,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        ++g_idleCalls;
        SetWindowTextA(g_driven, "answered");
        PostMessageA(g_driven, WM_COMMAND, IDOK, 0);
        return 0;
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  // Getting 8 proves that the hook changed the text before the command was handled.
  EXPECT_EQ(Pump(), 8);
  // One call is enough: the hook's post is found on the next look at the queue, and its handler
  // asks to quit, so the thread never has to wait again.
  EXPECT_EQ(g_idleCalls, 1);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  // The handle is no longer valid after the first removal.
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
}

TEST(Hooks, GetMessageHooksSeeAndChangeEveryMessageInChainOrder) {
  // Static, since the hook lambdas cannot capture locals; each hook also needs its own handle to
  // pass to CallNextHookEx.
  static std::vector<int> order;
  static HHOOK first, second;
  // Thread id 0 makes this hook system-wide, while the second one covers this thread only; both
  // must end up in the same chain.
  first = SetWindowsHookExA(
      WH_GETMESSAGE,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        order.push_back(1);
        return CallNextHookEx(first, code, w, l);
      },
      nullptr, 0);
  second = SetWindowsHookExA(
      WH_GETMESSAGE,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        order.push_back(2);
        reinterpret_cast<MSG*>(l)->wParam *= 10;  // newest runs first
        return CallNextHookEx(second, code, w, l);
      },
      nullptr, GetCurrentThreadId());
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 4, 0);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  // The hook writes through the pointer it is given, so the caller's own MSG changes from 4 to 40.
  EXPECT_EQ(m.wParam, 40u);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  UnhookWindowsHookEx(first);
  UnhookWindowsHookEx(second);
}

// What the system-wide hooks below saw: which hook, on which machine, the
// message's wParam.
struct HookSighting {
  char hook;
  std::string machine;
  WPARAM wParam;
  // Lets the whole list of sightings be compared with the expected one in a single check.
  bool operator==(const HookSighting&) const = default;
};
// System-wide hooks run on whichever thread takes the message, so the list is shared between
// threads.
std::mutex g_sightingsLock;
std::vector<HookSighting> g_sightings;

LRESULT Sight(char hook, int code, WPARAM w, LPARAM l) {
  {
    // The inner block frees the mutex before the next hook is called. That hook comes through here
    // too, and locking a std::mutex again on the same thread would hang.
    std::lock_guard<std::mutex> guard(g_sightingsLock);
    g_sightings.push_back({hook, suite::machine::Current()->Name(), reinterpret_cast<MSG*>(l)->wParam});
  }
  return CallNextHookEx(nullptr, code, w, l);  // a library's hook has no handle to pass
}

// Posts `value` to the calling thread and takes it with GetMessage.
void TakeOwnMessage(WPARAM value) {
  // Posting first means that GetMessage finds the message at once; the hooks run inside that call.
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, value, 0);
  MSG m;
  GetMessageA(&m, nullptr, 0, 0);
}

TEST(Hooks, SystemWideHooksSeeEveryThreadOfTheirMachineAndNoOther) {
  auto pc = suite::machine::Create("pc-b");
  HHOOK older = SetWindowsHookExA(WH_GETMESSAGE, [](int c, WPARAM w, LPARAM l) { return Sight('a', c, w, l); },
                                  nullptr, 0);
  HHOOK newer = SetWindowsHookExA(WH_GETMESSAGE, [](int c, WPARAM w, LPARAM l) { return Sight('b', c, w, l); },
                                  nullptr, 0);
  HHOOK other;
  {
    // While this scope lasts, the hook is installed on pc-b, so it should see nothing on the
    // default machine.
    suite::machine::Scope onB(pc);
    other = SetWindowsHookExA(WH_GETMESSAGE, [](int c, WPARAM w, LPARAM l) { return Sight('c', c, w, l); },
                              nullptr, 0);
  }
  ASSERT_TRUE(older && newer && other);

  TakeOwnMessage(1);  // this thread, on the default machine
  std::function<DWORD()> worker = [] {
    TakeOwnMessage(2);
    return 0u;
  };
  HANDLE sameMachine = Spawn(worker);
  // Waiting for each worker before starting the next keeps the order of the sightings fixed.
  ASSERT_EQ(WaitForSingleObject(sameMachine, INFINITE), WAIT_OBJECT_0);
  HANDLE otherMachine;
  {
    suite::machine::Scope onB(pc);  // the worker starts on pc-b
    otherMachine = Spawn(worker);
  }
  ASSERT_EQ(WaitForSingleObject(otherMachine, INFINITE), WAIT_OBJECT_0);

  // On the default machine each message is seen by the newer hook b and then by a. The message
  // taken on pc-b reaches c alone, which makes five sightings in all.
  EXPECT_EQ(g_sightings, (std::vector<HookSighting>{{'b', "default", 1},
                                                    {'a', "default", 1},
                                                    {'b', "default", 2},
                                                    {'a', "default", 2},
                                                    {'c', "pc-b", 2}}));
  for (HHOOK h : {older, newer, other}) EXPECT_TRUE(UnhookWindowsHookEx(h));
  CloseHandle(sameMachine);
  CloseHandle(otherMachine);
}

}  // namespace
