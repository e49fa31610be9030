// Helpers of the control tests: a user-interface thread that pumps its
// messages while the test drives it from the main thread, and a parent
// window that records the notifications its controls send.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commctrl.h"
#include "message_test_util.h"
#include "suite/clock.h"

namespace controls_test {

constexpr UINT kRunOnThread = WM_APP + 1;

// A thread of the layer with a message loop.  `Run` executes a function on
// it and returns when it is done (the loop may be inside a menu or dialog
// wait meanwhile: posted thread messages reach every loop).
class UiThread {
 public:
  UiThread() {
    body_ = [this]() -> DWORD {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here
      started_ = true;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == kRunOnThread) {
          (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
          continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      return 0;
    };
    thread_ = message_test::Spawn(body_, &id_);
    EXPECT_TRUE(suite::clock::RunUntil([this] { return started_.load(); }, 1000));
  }
  ~UiThread() {
    PostThreadMessageA(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }

  // Runs `f` on the thread.  Loops inside a wait (a tracked menu) run it too,
  // so `f` may itself block there; `wait` false returns at once.
  void Run(std::function<void()> f, bool wait = true) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto job = std::make_unique<std::function<void()>>([f = std::move(f), done] {
      f();
      *done = true;
    });
    PostThreadMessageA(id_, kRunOnThread, 0, reinterpret_cast<LPARAM>(job.get()));
    jobs_.push_back(std::move(job));
    if (wait)
      EXPECT_TRUE(suite::clock::RunUntil([&] { return done->load(); }, 60000));
    else
      suite::clock::RunUntilIdle();
  }

  DWORD Id() const { return id_; }

 private:
  std::function<DWORD()> body_;
  std::atomic<bool> started_{false};
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
  std::vector<std::unique_ptr<std::function<void()>>> jobs_;
};

// What a parent window heard from its children.
struct Heard {
  UINT message = 0;
  int id = 0;
  UINT code = 0;  // notification code
  int item = -1, subItem = -1;
  POINT at{};
};

// A top-level window that records WM_COMMAND, WM_NOTIFY and WM_CONTEXTMENU.
class Parent {
 public:
  Parent() {
    handler_ = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      switch (message) {
        case WM_COMMAND:
          heard.push_back({message, LOWORD(wParam), HIWORD(wParam)});
          return 0;
        case WM_NOTIFY: {
          const auto* header = reinterpret_cast<const NMHDR*>(lParam);
          Heard h{message, static_cast<int>(header->idFrom), header->code};
          if (header->code == NM_CLICK || header->code == NM_DBLCLK || header->code == NM_RCLICK ||
              header->code == LVN_COLUMNCLICK || header->code == LVN_ITEMCHANGED || header->code == LVN_ITEMACTIVATE) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            h.item = nm->iItem;
            h.subItem = nm->iSubItem;
          }
          heard.push_back(h);
          return 0;
        }
        case WM_CONTEXTMENU:
          heard.push_back(
              {message, 0, 0, -1, -1, POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))}});
          return 0;
        default:
          return other ? other(hwnd, message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
      }
    };
  }
  HWND Create(const char* title = "parent") {
    hwnd = message_test::MakeWindow(&handler_, title, nullptr, 0, WS_VISIBLE);
    return hwnd;
  }
  // The codes heard for `message`, in order.
  std::vector<UINT> Codes(UINT message) const {
    std::vector<UINT> codes;
    for (const Heard& h : heard)
      if (h.message == message) codes.push_back(h.code);
    return codes;
  }

  HWND hwnd = nullptr;
  std::vector<Heard> heard;
  message_test::Handler other;  // messages other than the recorded ones

 private:
  message_test::Handler handler_;
};

inline HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int id, int cx = 200, int cy = 100,
                  HINSTANCE instance = nullptr) {
  return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, cx, cy, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

}  // namespace controls_test
