// The dialog manager, focus and capture, layered windows, message boxes,
// the test driver's mouse delivery and the renderer's extension points, at
// the level of the Windows functions.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "suite/driver.h"
#include "suite/machine.h"
#include "suite/message_boxes.h"
#include "suite/renderer.h"
#include "suite/trace.h"
#include "suite/window_observer.h"
#include "windows.h"

namespace {

namespace driver = suite::driver;

// Runs `body` on a thread of its own, which then pumps messages until
// WM_QUIT.
class Thread {
 public:
  // The thread gets a pointer to this object, so the object must outlive it. Settling before
  // returning lets a test use the window handles its body stored as soon as the constructor is
  // done.
  explicit Thread(std::function<void()> body) : body_(std::move(body)) {
    handle_ = CreateThread(nullptr, 0, &Thread::Main, this, 0, &id_);
    driver::Settle();
  }
  // Joins the thread, so its body and window procedures cannot run on afterwards. The tests
  // declare a Thread after the locals its body captures; being destroyed first, it ends while
  // those are still alive.
  ~Thread() {
    PostThreadMessageA(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
  }
  DWORD id() const { return id_; }

 private:
  static DWORD WINAPI Main(LPVOID self) {
    // The body runs on the pumping thread because a window's messages go to the thread that
    // created it.
    static_cast<Thread*>(self)->body_();
    MSG msg;
    // Comparing with 0 ends the loop both on WM_QUIT, which gives 0, and on an error, which gives
    // -1.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return 0;
  }
  std::function<void()> body_;
  HANDLE handle_;
  DWORD id_ = 0;
};

// Ends with 100 or 200 instead of the button ids, so a test can tell that the value given to
// EndDialog is the one that came back. The text for control 11 arrives through the creation
// parameter.
INT_PTR CALLBACK EndOnButtons(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, 11, reinterpret_cast<LPCSTR>(lParam));
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 100 : 200);
    return TRUE;
  }
  return FALSE;
}

TEST(DialogManager, ModalDialogEndsWithItsResult) {
  std::atomic<INT_PTR> result{0};
  HWND owner = nullptr;
  Thread ui([&] {
    owner = CreateWindowExA(0, WC_DIALOG, "Owner", WS_POPUP | WS_VISIBLE, 300, 200, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    PostMessageA(owner, WM_NULL, 0, 0);
  });
  // The dialog runs inside a message the owner's thread takes.
  static std::atomic<INT_PTR>* out;
  // A window procedure must be a plain function, so its lambda cannot capture; the static pointer
  // is how it reaches the local result.
  out = &result;
  // The plus sign turns the lambda into a function pointer, which the cast needs. The owner is of
  // the dialog class, so replacing this slot gives it a new procedure after creation.
  SetWindowLongPtrA(owner, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m != WM_APP) return FALSE;
    *out = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(200), hwnd, EndOnButtons, reinterpret_cast<LPARAM>("hello"));
    return TRUE;
  }));
  // Posted, not sent: DialogBoxParamA returns only when the dialog ends, and a sent message would
  // block this thread until then, with nobody left to press Escape.
  PostMessageA(owner, WM_APP, 0, 0);
  driver::Settle();
  HWND dialog = driver::FindDialog("Placed");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(driver::TextOf(GetDlgItem(dialog, 11)), "hello");
  EXPECT_FALSE(IsWindowEnabled(owner));
  // At the template's place in the owner's client area: 10 x 20 units.
  RECT r;
  GetWindowRect(dialog, &r);
  // 10 units across are 10 * 6 / 4 = 15 pixels, and 20 down are 20 * 13 / 8 = 32 with the half cut
  // off. The owner has no border, so its client area starts at 300,200.
  EXPECT_EQ(r.left, 300 + 15);
  EXPECT_EQ(r.top, 200 + 32);
  EXPECT_EQ(r.right - r.left, 150);
  // Escape is Cancel; the dialog procedure ends it with its own code.
  ASSERT_TRUE(driver::FocusOn(GetDlgItem(dialog, 11)));
  // The key passes from the focused control through IsDialogMessageA, which sends IDCANCEL to the
  // dialog; EndOnButtons then ends it with 200, and DialogBoxParamA destroys the window and
  // enables the owner.
  driver::PressKey(VK_ESCAPE);
  EXPECT_EQ(result, 200);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST(DialogManager, CentresAndFailsAsTemplatesSay) {
  Thread ui([] {});
  std::atomic<bool> done{false};
  // The two handles expected to be null start as 1, so a null proves that the call returned it.
  HWND centred = nullptr, broken = reinterpret_cast<HWND>(1), missing = reinterpret_cast<HWND>(1);
  DWORD missingError = 0;
  suite::trace::Capture trace("user");
  Thread maker([&] {
    centred = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(201), nullptr, nullptr, 0);
    broken = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(202), nullptr, nullptr, 0);
    missing = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, nullptr, 0);
    // The last error belongs to the thread that made the call, so it is read there, before another
    // call can change it.
    missingError = GetLastError();
    done = true;
  });
  ASSERT_TRUE(done);
  RECT r;
  GetWindowRect(centred, &r);
  // Without a parent the screen is the area: (1024 - 150) / 2 = 437 and (768 - 65) / 2 = 351.
  EXPECT_EQ(r.left, (1024 - 150) / 2);
  EXPECT_EQ(r.top, (768 - 65) / 2);
  EXPECT_EQ(broken, nullptr);
  EXPECT_TRUE(trace.Contains("dialog 202: cannot create control 12 of class NoSuchClass"));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(missingError, static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// A window class that records the messages it gets.
struct Recorder {
  // One log serves every window of the class and lasts as long as the process, so a test that
  // wants a fresh start has to clear it.
  static std::vector<std::pair<HWND, UINT>>& Log() {
    static std::vector<std::pair<HWND, UINT>> log;
    return log;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    // Only focus, left button and capture messages are kept, which lets a test compare the log
    // exactly without painting or creation messages in it.
    if (m == WM_SETFOCUS || m == WM_KILLFOCUS || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_CAPTURECHANGED)
      Log().push_back({hwnd, m});
    return DefWindowProcA(hwnd, m, w, l);
  }
  // Several tests call this, and the result is ignored because the class may already be
  // registered.
  static void Register() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "Recorder";
    RegisterClassA(&wc);
  }
};

TEST(Focus, MovesWithItsMessagesAndIsKeptPerMachine) {
  Recorder::Register();
  HWND a = nullptr, b = nullptr;
  Thread ui([&] {
    HWND top = CreateWindowExA(0, "Recorder", "Top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                               nullptr, nullptr);
    a = CreateWindowExA(0, "Recorder", "A", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
    b = CreateWindowExA(0, "Recorder", "B", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top, nullptr, nullptr, nullptr);
  });
  ASSERT_TRUE(driver::FocusOn(a));
  ASSERT_TRUE(driver::FocusOn(b));
  // The focus is read from the test's thread although the windows belong to another one, so it has
  // to be kept per machine and not per thread.
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetActiveWindow(), GetParent(b));
  // The old window must lose the focus before the new one gains it. The comparison is exact, so
  // creating the windows must not add a focus message either.
  const std::vector<std::pair<HWND, UINT>> expected{{a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}};
  EXPECT_EQ(Recorder::Log(), expected);

  // Another PC in the same process has a desktop of its own.
  auto other = suite::machine::Create("other");
  {
    suite::machine::Scope onOther(other);
    // The same calls now answer for the other machine, where nothing has the focus and b cannot be
    // found, although its handle is valid in this process.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(driver::OnThisMachine(b));
    EXPECT_EQ(driver::FindWindowByTitle("B"), nullptr);
  }
  EXPECT_EQ(driver::FindWindowByTitle("B"), b);
}

TEST(Capture, MouseInputGoesToTheCaptureWindow) {
  Recorder::Register();
  HWND left = nullptr, right = nullptr;
  Thread ui([&] {
    left = CreateWindowExA(0, "Recorder", "L", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
    right = CreateWindowExA(0, "Recorder", "R", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
  });
  // Drops whatever was recorded while the windows were being created.
  Recorder::Log().clear();
  driver::MoveMouse(50, 50);
  driver::MouseDown();
  EXPECT_EQ(Recorder::Log().back(), std::make_pair(left, static_cast<UINT>(WM_LBUTTONDOWN)));
  SetCapture(left);
  driver::MoveMouse(250, 50);  // over the other window, but captured
  driver::MouseUp();
  // The pointer is inside the right window, which spans 200 to 300, yet the release goes to the
  // left one because it holds the capture.
  EXPECT_EQ(Recorder::Log().back(), std::make_pair(left, static_cast<UINT>(WM_LBUTTONUP)));
  ReleaseCapture();
  // The pointer has not moved since, so only the end of the capture can explain the change of
  // target.
  driver::MouseDown();
  EXPECT_EQ(Recorder::Log().back(), std::make_pair(right, static_cast<UINT>(WM_LBUTTONDOWN)));
  driver::MouseUp();
}

TEST(LayeredWindow, KeepsItsAlphaAndAClickThroughOneIsPassedOver) {
  Recorder::Register();
  HWND below = nullptr, overlay = nullptr, plain = nullptr;
  Thread ui([&] {
    below = CreateWindowExA(0, "Recorder", "Below", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr,
                            nullptr);
    overlay = CreateWindowExA(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST, "Recorder", "Capture",
                              WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    plain = CreateWindowExA(0, "Recorder", "Plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  });
  // A window without WS_EX_LAYERED cannot have an alpha, so the call must fail and say why.
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 150, LWA_ALPHA));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(SetLayeredWindowAttributes(overlay, 0, 150, LWA_ALPHA));
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(overlay, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 150);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
  // Both windows cover the point and the overlay is topmost, but being layered and transparent it
  // is passed over in favour of the one below.
  EXPECT_EQ(WindowFromPoint(POINT{500, 400}), below);
  EXPECT_NE(suite::render::Desktop().find("Window \"Capture\" [Recorder] 1024x768 at 0,0 (translucent 150) (topmost)"),
            std::string::npos)
      << suite::render::Desktop();
  // Without the transparent style it takes the clicks itself.
  SetWindowLongA(overlay, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOPMOST);
  EXPECT_EQ(WindowFromPoint(POINT{500, 400}), overlay);
}

TEST(MessageBoxes, RecordsAndTakesOnlyItsOwnButtons) {
  std::atomic<int> answer{0};
  Thread ui([] {});
  PostThreadMessageA(ui.id(), WM_NULL, 0, 0);
  // MessageBoxA does not return until the box is answered, so it needs a thread of its own, and
  // the answer stays 0 until then.
  Thread asker([&] { answer = MessageBoxA(nullptr, "Halvern does not exist", "Corvale", MB_OK); });
  auto box = suite::ui::OpenMessageBox();
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->caption, "Corvale");
  EXPECT_EQ(box->type, static_cast<UINT>(MB_OK));
  // An MB_OK box has no Yes button, so this answer is refused and the box stays up for the next
  // one.
  EXPECT_FALSE(driver::AnswerMessageBox(IDYES, 100));
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(driver::AnswerMessageBox(IDOK, 100));
  EXPECT_EQ(answer, IDOK);
  EXPECT_FALSE(driver::AnswerMessageBox(IDOK, 100));  // nothing is up
}

std::vector<std::string> DescribeGauge(HWND hwnd) { return {"gauge " + driver::TextOf(hwnd)}; }
std::vector<std::string> Clock() { return {"12:00"}; }

TEST(Renderer, ShowsRegisteredDescribersAndSections) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Gauge";
  RegisterClassA(&wc);
  suite::render::RegisterDescriber("Gauge", DescribeGauge);
  suite::render::RegisterSection("Clock", Clock);
  HWND top = nullptr;
  std::atomic<int> changes{0};
  // The observer is a plain function, so the counter travels as its context pointer. It is added
  // before the thread starts so that the text change made there is seen, and the counter is atomic
  // because it is shared between threads.
  const int watch = suite::user::AddWindowObserver(
      [](void* count, HWND, suite::user::WindowChange change) {
        if (change == suite::user::WindowChange::text) ++*static_cast<std::atomic<int>*>(count);
      },
      &changes);
  Thread ui([&] {
    top = CreateWindowExA(0, "Gauge", "Panel", WS_POPUP | WS_VISIBLE, 10, 10, 100, 50, nullptr, nullptr, nullptr,
                          nullptr);
    HWND gauge = CreateWindowExA(0, "Gauge", "42%", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, top, nullptr, nullptr,
                                 nullptr);
    CreateWindowExA(0, "Gauge", "hidden", WS_CHILD, 0, 20, 50, 10, top, nullptr, nullptr, nullptr);
    SetWindowTextA(gauge, "43%");
    EnableWindow(gauge, FALSE);
  });
  // Removed while the counter still exists, since the observer holds a pointer to this local.
  suite::user::RemoveWindowObserver(watch);
  EXPECT_GE(changes, 1);
  const std::string screen = suite::render::Desktop();
  // The top-level window keeps its standard line although its class has a describer; the child
  // uses the describer, indented by two spaces, with its new text and its disabled state.
  // Registered sections follow the windows.
  EXPECT_NE(screen.find("Window \"Panel\" [Gauge] 100x50 at 10,10\n  gauge 43% (disabled)\nClock:\n  12:00\n"),
            std::string::npos)
      << screen;
  // The child created without WS_VISIBLE must not appear at all.
  EXPECT_EQ(screen.find("hidden"), std::string::npos);
  // Sections belong to the whole desktop, so the picture of a single window leaves them out.
  EXPECT_EQ(suite::render::Window(top).find("Clock"), std::string::npos);
}

}  // namespace
