// What the class-library tests share: a user-interface thread that runs a
// test's set-up on itself and then its message loop, and the renderer's
// picture of the desktop for failure messages.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "afxwin.h"
#include "suite/driver.h"
#include "suite/renderer.h"

namespace classlib_test {

// A CWinThread whose InitInstance is the test's `init` (on the new
// thread); it then runs the message loop until it gets WM_QUIT.
class UiThread : public CWinThread {
 public:
  explicit UiThread(std::function<BOOL()> init) : init_(std::move(init)) { m_bAutoDelete = FALSE; }
  ~UiThread() override { Stop(); }

  BOOL InitInstance() override { return init_(); }

  void Start() {
    ASSERT_TRUE(CreateThread());
    suite::driver::Settle();
  }
  // Ends the loop and waits for the thread.
  void Stop() {
    if (!m_hThread || stopped_) return;
    stopped_ = true;
    PostThreadMessage(WM_QUIT, 0, 0);
    WaitForSingleObject(m_hThread, INFINITE);
  }
  using CWinThread::Run;  // the message loop itself
  // Runs `work` on the thread through its loop (a posted thread message).
  void Run(std::function<void()> work) {
    work_ = std::move(work);
    PostThreadMessage(kRunMessage, 0, 0);
    suite::driver::Settle();
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    if (!msg->hwnd && msg->message == kRunMessage) {
      auto work = std::move(work_);
      work();
      return TRUE;
    }
    return CWinThread::PreTranslateMessage(msg);
  }

  static constexpr UINT kRunMessage = WM_APP + 0x3F0;

 private:
  std::function<BOOL()> init_;
  std::function<void()> work_;
  bool stopped_ = false;
};

inline std::string Screen() { return "What a person sees:\n" + suite::render::Desktop(); }

}  // namespace classlib_test
