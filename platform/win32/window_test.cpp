// Windows and classes: creation and destruction order, finding windows,
// window longs and extra bytes, text, visibility and the default handling.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "message_test_util.h"
#include "suite/clock.h"
#include "suite/machine.h"
#include "suite/window_observer.h"

namespace {

using namespace message_test;

// Records "name:MESSAGE" for the lifecycle messages of named windows.
struct Recorder {
  // Handlers made from one recorder share this log, so the order of messages across several
  // windows can be checked.
  std::vector<std::string> log;
  // The handler keeps a pointer to the recorder, which must outlive the windows that use it. The
  // defaults let creation succeed; the other two arguments make it fail at one stage or the other.
  Handler For(std::string name, LRESULT createResult = 0, BOOL ncCreateResult = TRUE) {
    return [this, name, createResult, ncCreateResult](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      switch (m) {
        case WM_NCCREATE:
          log.push_back(name + ":NCCREATE");
          // Returns without the default handling, so the refusal reaches CreateWindowExA as it is.
          if (!ncCreateResult) return FALSE;
          break;
        case WM_CREATE: {
          const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(l);
          log.push_back(name + ":CREATE " + cs->lpszName + " " + std::to_string(cs->cx) + "x" + std::to_string(cs->cy));
          // Zero means success and carries on to the default handling; -1 is what makes
          // CreateWindowExA give up.
          if (createResult) return createResult;
          break;
        }
        case WM_DESTROY:
          log.push_back(name + ":DESTROY");
          break;
        case WM_NCDESTROY:
          log.push_back(name + ":NCDESTROY");
          break;
        default:
          break;
      }
      // CreateWindowExA stores no title itself, so the default handling must still see the
      // creation messages.
      return DefWindowProcA(h, m, w, l);
    };
  }
};

TEST(Window, CreationSendsNcCreateThenCreateAndAFailedCreateLeavesNoWindow) {
  Recorder r;
  Handler ok = r.For("ok"), refuses = r.For("refuses", -1), ncRefuses = r.For("nc", 0, FALSE);
  HWND hwnd = MakeWindow(&ok, "hello");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(r.log, (std::vector<std::string>{"ok:NCCREATE", "ok:CREATE hello 100x100"}));
  char text[16];
  // The count leaves out the terminator.
  EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 5);
  EXPECT_STREQ(text, "hello");

  r.log.clear();
  EXPECT_EQ(MakeWindow(&refuses, "no"), nullptr);
  // By WM_CREATE the window counts as made, so undoing it is a full DestroyWindow with both
  // messages.
  EXPECT_EQ(r.log, (std::vector<std::string>{"refuses:NCCREATE", "refuses:CREATE no 100x100", "refuses:DESTROY",
                                             "refuses:NCDESTROY"}));
  r.log.clear();
  EXPECT_EQ(MakeWindow(&ncRefuses, "no"), nullptr);
  // Refused one step earlier, the window is only freed: WM_NCDESTROY without WM_DESTROY.
  EXPECT_EQ(r.log, (std::vector<std::string>{"nc:NCCREATE", "nc:NCDESTROY"}));

  // Cleared first, so that the check below cannot pass on an error left by an earlier call.
  SetLastError(0);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A child style without a parent is refused.
  EXPECT_EQ(CreateWindowExA(0, "TestWindow", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(Window, DestroyWindowSendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  Recorder r;
  Handler p = r.For("P"), c1 = r.For("C1"), g = r.For("G"), c2 = r.For("C2");
  HWND parent = MakeWindow(&p);
  HWND child1 = MakeWindow(&c1, "", parent, 1);
  // The tree is now P with C1, and G below C1; C2 comes next and is the second child of P.
  HWND grandchild = MakeWindow(&g, "", child1, 3);
  HWND child2 = MakeWindow(&c2, "", parent, 2);
  ASSERT_TRUE(parent && child1 && grandchild && child2);
  // One message is for a window about to go and one for the thread itself; only the second may
  // survive.
  PostMessageA(child2, WM_USER, 0, 0);
  PostMessageA(nullptr, WM_APP, 0, 0);
  r.log.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  // The first pass runs P, C1, G, C2, each parent before its children. The second pass frees G
  // before C1, then C2, and P last.
  EXPECT_EQ(r.log, (std::vector<std::string>{"P:DESTROY", "C1:DESTROY", "G:DESTROY", "C2:DESTROY", "G:NCDESTROY",
                                             "C1:NCDESTROY", "C2:NCDESTROY", "P:NCDESTROY"}));
  for (HWND h : {parent, child1, grandchild, child2}) EXPECT_FALSE(IsWindow(h));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP)) << "messages for the destroyed windows went with them";
  // The WM_USER posted to child2 must not turn up behind the thread message.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Posting to the dead handle fails as well.
  EXPECT_FALSE(PostMessageA(parent, WM_USER, 0, 0));
}

TEST(Window, OnlyItsOwnThreadDestroysAWindowAndItDiesWithTheThread) {
  HWND made = nullptr;
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::function<DWORD()> body = [&] {
    made = MakeWindow(nullptr, "worker's");
    // Keeps the worker alive, and with it the window, until the main thread has made its checks.
    WaitForSingleObject(go, INFINITE);
    return 0u;
  };
  HANDLE thread = Spawn(body);
  // The worker should now be waiting on the event with its handle stored in made.
  suite::clock::RunUntilIdle();
  ASSERT_TRUE(IsWindow(made));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(made));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The search is not limited to windows of the calling thread.
  EXPECT_EQ(FindWindowA(nullptr, "worker's"), made);
  SetEvent(go);
  WaitForSingleObject(thread, INFINITE);
  // The worker never called DestroyWindow. The lookup itself notices that the thread has exited
  // and unlinks the window.
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(FindWindowA(nullptr, "worker's"), nullptr);
  CloseHandle(thread);
  CloseHandle(go);
}

TEST(Window, FindWindowMatchesClassAndTitleOfTopLevelWindows) {
  WNDCLASSA spy{};
  spy.lpfnWndProc = DefWindowProcA;
  spy.cbWndExtra = 8;
  spy.lpszClassName = "SpyHookClass";
  const ATOM atom = RegisterClassA(&spy);
  ASSERT_NE(atom, 0);
  // Creation order matters below: after hook, other and plain, the top-level list reads plain,
  // other, hook.
  HWND hook = CreateWindowExA(0, "SpyHookClass", "SpyHookWindow", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExA(0, "SpyHookClass", "Other", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND plain = MakeWindow(nullptr, "SpyHookWindow");
  HWND child = MakeWindow(nullptr, "Child title", plain, 7);
  // Goes into the message-only list, so a plain FindWindowA must not see it.
  HWND hidden = CreateWindowExA(0, "SpyHookClass", "Message only", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hook && other && plain && child && hidden);
  // A null class or title matches anything.
  struct Case {
    LPCSTR cls, title;
    HWND expected;
  } cases[] = {
      {"SpyHookClass", "SpyHookWindow", hook},
      {"spyhookclass", "SPYHOOKWINDOW", hook},
      {MAKEINTATOM(atom), "Other", other},
      {"SpyHookClass", nullptr, other},  // the newest is on top
      {nullptr, "SpyHookWindow", plain},
      {"TestWindow", "Other", nullptr},
      {nullptr, "Child title", nullptr},  // children are not top-level
      {nullptr, "Message only", nullptr},
      {"NoSuchClass", nullptr, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindWindowA(c.cls, c.title), c.expected)
        << (IS_INTRESOURCE(c.cls) ? "(atom)" : c.cls ? c.cls : "(any)") << " / " << (c.title ? c.title : "(any)");
  // Children and message-only windows are found once the search names where to look.
  EXPECT_EQ(FindWindowExA(plain, nullptr, nullptr, "Child title"), child);
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, nullptr, "Message only"), hidden);
  // The search resumes behind other in the newest-first list, which leaves hook.
  EXPECT_EQ(FindWindowExA(nullptr, other, "SpyHookClass", nullptr), hook);

  SetLastError(0);
  // Same name and same null module as the first registration, so it clashes.
  EXPECT_EQ(RegisterClassA(&spy), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // Three windows of the class are still alive: hook, other and hidden.
  EXPECT_FALSE(UnregisterClassA("SpyHookClass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  for (HWND h : {hook, other, hidden}) DestroyWindow(h);
  // Destroying those three brings the class's window count back to zero.
  EXPECT_TRUE(UnregisterClassA("SpyHookClass", nullptr));
}

TEST(Window, FindWindowSearchesTheCallersMachineOnly) {
  // The same program on two PCs: each finds its own windows only.
  auto pc = suite::machine::Create("pc-b");
  HWND theirs = nullptr, theirsHidden = nullptr, foundThere = nullptr, foundHiddenThere = nullptr;
  // Both events are manual-reset, so they stay set however late the other side starts to wait.
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::function<DWORD()> body = [&] {
    theirs = MakeWindow(nullptr, "Twin");
    theirsHidden = CreateWindowExA(0, "TestWindow", "Twin", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetEvent(made);
    WaitForSingleObject(go, INFINITE);
    foundThere = FindWindowA("TestWindow", "Twin");
    foundHiddenThere = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, "Twin");
    return 0u;
  };
  HANDLE thread;
  {
    suite::machine::Scope onB(pc);
    // The thread has to be started inside the scope for it to run on the second machine.
    thread = Spawn(body);
  }
  // Once made is set, both of the worker's handles have been written and can be read here.
  ASSERT_EQ(WaitForSingleObject(made, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(theirs && theirsHidden);

  // The other machine's windows exist by now and this machine has none with that title, so a match
  // would be theirs.
  EXPECT_EQ(FindWindowA("TestWindow", "Twin"), nullptr);
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, nullptr, "Twin"), nullptr);
  HWND mine = MakeWindow(nullptr, "Twin");  // newer, so first in the list of top-level windows
  HWND mineHidden = CreateWindowExA(0, "TestWindow", "Twin", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_EQ(FindWindowA("TestWindow", "Twin"), mine);
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, nullptr, "Twin"), mineHidden);
  // Only now does the worker search. Its own windows are older than ours, so it finds them only if
  // it passes over those of this machine.
  SetEvent(go);
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(foundThere, theirs);
  EXPECT_EQ(foundHiddenThere, theirsHidden);
  DestroyWindow(mine);
  DestroyWindow(mineHidden);
  for (HANDLE h : {thread, made, go}) CloseHandle(h);
}

TEST(Window, LongsAndExtraBytesAreKeptPerWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  // Room for two LONG values at offsets 0 and 4, or for one 8-byte value at offset 0.
  wc.cbWndExtra = 8;
  wc.lpszClassName = "Extra";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND a = CreateWindowExA(0, "Extra", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, "Extra", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GetWindowLongA(a, 0), 0) << "extra bytes start zeroed";
  EXPECT_EQ(SetWindowLongA(a, 0, 0x12345678), 0);
  // A negative value shows that the sign survives the trip through the bytes.
  EXPECT_EQ(SetWindowLongA(a, 4, -2), 0);
  EXPECT_EQ(SetWindowLongA(a, 0, 0x0BADF00D), 0x12345678) << "returns the previous value";
  EXPECT_EQ(GetWindowLongA(a, 0), 0x0BADF00D);
  EXPECT_EQ(GetWindowLongA(a, 4), -2);
  // The second window of the class has bytes of its own.
  EXPECT_EQ(GetWindowLongA(b, 0), 0);
  // An 8-byte value fills both slots; in little-endian order the low half, 0x05060708, lies at
  // offset 0.
  if (sizeof(LONG_PTR) == 8) {
    SetWindowLongPtrA(b, 0, static_cast<LONG_PTR>(0x0102030405060708LL));
    EXPECT_EQ(GetWindowLongA(b, 0), 0x05060708);
    EXPECT_EQ(GetWindowLongA(b, 4), 0x01020304);
  }
  // A 4-byte read at 5 would end at 9, past the 8 bytes; 8 and 100 begin outside them.
  for (int index : {5, 8, 100}) {
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(a, index), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << index;
  }
  SetWindowLongPtrA(a, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_USERDATA), 77);
  EXPECT_EQ(GetWindowLongPtrA(b, GWLP_USERDATA), 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(a, GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));

  // Subclassing: the new procedure sees SetWindowText's WM_SETTEXT and
  // hands it on to the old one.
  static WNDPROC old;
  // Both variables are static because a lambda that captures nothing, as a plain function pointer
  // needs, can still use them.
  static std::string seen;
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SETTEXT) seen = reinterpret_cast<LPCSTR>(l);
        // "sub" and its terminator need 4 bytes, so smaller buffers are left to the old procedure.
        if (m == WM_GETTEXT && w > 3) {
          std::strcpy(reinterpret_cast<LPSTR>(l), "sub");
          return 3;
        }
        return CallWindowProcA(old, h, m, w, l);
      })));
  EXPECT_EQ(old, reinterpret_cast<WNDPROC>(DefWindowProcA));
  EXPECT_TRUE(SetWindowTextA(a, "caption"));
  EXPECT_EQ(seen, "caption");
  char text[16];
  EXPECT_EQ(GetWindowTextA(a, text, sizeof text), 3);
  EXPECT_STREQ(text, "sub");
  // The new procedure does not answer WM_GETTEXTLENGTH, so the length is that of the stored
  // "caption".
  EXPECT_EQ(GetWindowTextLengthA(a), 7);
  // A size of 2 is below the subclass's limit, so the old procedure answers with the stored text.
  EXPECT_EQ(GetWindowTextA(a, text, 2), 1) << "a short buffer gets a cut text";
  EXPECT_STREQ(text, "c");
}

TEST(Window, ReadsAnotherThreadsWindowWithoutItsHelp) {
  HWND made = nullptr;
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::function<DWORD()> body = [&] {
    made = MakeWindow(nullptr, "blocked thread's window", nullptr, 0, WS_VISIBLE);
    WaitForSingleObject(go, INFINITE);  // not pumping
    return 0u;
  };
  HANDLE thread = Spawn(body);
  suite::clock::RunUntilIdle();
  char text[64];
  // The owner is blocked and would not answer WM_GETTEXT, so the text must come straight from the
  // record.
  EXPECT_EQ(GetWindowTextA(made, text, sizeof text), 23);
  EXPECT_STREQ(text, "blocked thread's window");
  EXPECT_TRUE(IsWindowVisible(made));
  DWORD pid = 0;
  // The id must be that of the worker that created the window, not of the caller.
  EXPECT_EQ(GetWindowThreadProcessId(made, &pid), GetThreadId(thread));
  EXPECT_NE(pid, 0u);
  SetEvent(go);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(go);
}

TEST(Window, HierarchyVisibilityAndEnabledState) {
  HWND dialog = MakeWindow(nullptr, "dialog");
  // The child has WS_VISIBLE although its dialog is still hidden; the visibility checks below rest
  // on that.
  HWND ok = MakeWindow(nullptr, "OK", dialog, IDOK, WS_VISIBLE);
  HWND cancel = MakeWindow(nullptr, "Cancel", dialog, IDCANCEL, WS_VISIBLE | WS_DISABLED);
  EXPECT_EQ(GetDlgItem(dialog, IDOK), ok);
  EXPECT_EQ(GetDlgItem(dialog, IDCANCEL), cancel);
  EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
  EXPECT_EQ(GetDlgCtrlID(cancel), IDCANCEL);
  EXPECT_EQ(GetParent(ok), dialog);
  EXPECT_EQ(GetParent(dialog), nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_CHILD), ok);
  // Siblings follow in creation order, oldest first, unlike top-level windows.
  EXPECT_EQ(GetWindow(ok, GW_HWNDNEXT), cancel);
  EXPECT_TRUE(IsChild(dialog, cancel));
  EXPECT_FALSE(IsChild(cancel, dialog));

  EXPECT_FALSE(IsWindowVisible(ok)) << "a child of a hidden window is hidden";
  // FALSE here says that the dialog was hidden before, not that the call failed.
  EXPECT_FALSE(ShowWindow(dialog, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(ok));
  EXPECT_TRUE(ShowWindow(dialog, SW_HIDE)) << "returns whether it was visible";
  EXPECT_FALSE(IsWindowVisible(dialog));

  EXPECT_FALSE(IsWindowEnabled(cancel));
  EXPECT_TRUE(EnableWindow(cancel, TRUE)) << "returns whether it was disabled";
  EXPECT_TRUE(IsWindowEnabled(cancel));
  // The button was enabled just before, hence FALSE.
  EXPECT_FALSE(EnableWindow(cancel, FALSE));
  EXPECT_FALSE(IsWindowEnabled(cancel));

  struct Seen {
    std::vector<std::pair<HWND, suite::user::WindowChange>> changes;
  } seen;
  // The callback captures nothing and reaches the list through the context pointer.
  const int id = suite::user::AddWindowObserver(
      [](void* c, HWND h, suite::user::WindowChange change) { static_cast<Seen*>(c)->changes.emplace_back(h, change); },
      &seen);
  SetWindowTextA(ok, "Yes");
  EnableWindow(ok, FALSE);
  // Hidden before it is destroyed, so DestroyWindow has no visibility change of its own to report.
  ShowWindow(ok, SW_HIDE);
  DestroyWindow(ok);
  // Removed while seen still exists, since the observer holds a pointer to it.
  suite::user::RemoveWindowObserver(id);
  using C = suite::user::WindowChange;
  // One report for each call, in the order of the calls.
  EXPECT_EQ(seen.changes, (std::vector<std::pair<HWND, C>>{{ok, C::text}, {ok, C::enabled}, {ok, C::visible}, {ok, C::destroyed}}));
}

TEST(Window, DefaultHandlingClosesAndMinimises) {
  std::vector<std::pair<UINT, WPARAM>> seen;
  Handler frame = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_SIZE || m == WM_SYSCOMMAND || m == WM_CLOSE || m == WM_SHOWWINDOW) seen.emplace_back(m, w);
    return DefWindowProcA(h, m, w, l);
  };
  HWND hwnd = MakeWindow(&frame, "frame", nullptr, 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Drops what creation and the first show recorded.
  seen.clear();
  SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
  EXPECT_TRUE(IsIconic(hwnd));
  // The window was visible already, so minimising it sends no WM_SHOWWINDOW.
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_SYSCOMMAND, SC_MINIMIZE}, {WM_SIZE, SIZE_MINIMIZED}}));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd));
  seen.clear();
  // Posted, not sent: nothing happens until the loop below dispatches it.
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(hwnd));
  ASSERT_FALSE(seen.empty());
  // Only the first entry is checked, as closing may record more messages after it.
  EXPECT_EQ(seen.front().first, static_cast<UINT>(WM_CLOSE));
}

TEST(Window, TranslateMessagePutsTheCharacterNext) {
  HWND hwnd = MakeWindow(nullptr);
  // Four key messages are queued before translation starts, so a character put at the end of the
  // queue would show up in the wrong place.
  PostMessageA(hwnd, WM_KEYDOWN, 'A', 0x001E0001);
  PostMessageA(hwnd, WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u));
  PostMessageA(hwnd, WM_KEYDOWN, VK_F1, 0x003B0001);
  PostMessageA(hwnd, WM_KEYDOWN, '7', 0x00080001);
  std::vector<std::pair<UINT, WPARAM>> got;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    got.emplace_back(m.message, m.wParam);
    // Called after the message is recorded, so the character it produces is picked up by the next
    // turn of the loop.
    TranslateMessage(&m);
  }
  // Each WM_CHAR comes straight after its key press, ahead of the WM_KEYUP that was already
  // waiting. The key 'A' without shift gives 'a', while the key release and F1 give no character.
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'},
                                                       {WM_CHAR, 'a'},
                                                       {WM_KEYUP, 'A'},
                                                       {WM_KEYDOWN, VK_F1},
                                                       {WM_KEYDOWN, '7'},
                                                       {WM_CHAR, '7'}}));
}

}  // namespace
