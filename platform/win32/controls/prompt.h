// A question a program's thread waits on until a test answers it as a
// person would: a tracked popup menu, a file dialog.  One per machine and
// kind; questions nest (a dialog opened from a message handled inside
// another's wait), and answers go to the innermost one.
//
// The waiting thread still handles its messages, as the modal loops of the
// system do, and waits in a wait of the layer, so the virtual clock moves
// on while it waits.  An answer given when nothing waits is kept for the
// next question.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "suite/clock.h"
#include "windows.h"

namespace suite::controls {

template <typename Request, typename Answer>
class Prompt {
 public:
  // Whether the question can take an answer (a person cannot choose a
  // greyed item, nor open a file that does not exist).
  using Accept = std::function<bool(const Answer&)>;

  // Program side: asks, and returns the answer, or nothing when dismissed.
  // `finish` records the ending in the request kept in the history.  A
  // queued answer the question refuses dismisses it when
  // `refusalDismisses`, and is dropped otherwise.
  // `opened` runs once the question can take answers.
  std::optional<Answer> Ask(Request request, Accept accept, bool refusalDismisses, const std::function<void()>& opened,
                            const std::function<void(Request&, const std::optional<Answer>&)>& finish) {
    Open open;
    open.accept = std::move(accept);
    open.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
      std::lock_guard<std::mutex> guard(lock_);
      open.index = history_.size();
      history_.push_back(std::move(request));
      while (!queued_.empty() && !open.given) {
        std::optional<Answer> a = std::move(queued_.front());
        queued_.pop_front();
        if (!a || open.accept(*a))
          open.given = std::move(a);
        else if (refusalDismisses)
          open.given = std::optional<Answer>();
      }
      open_.push_back(&open);
    }
    opened();
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (open.given) break;
      }
      const DWORD r = MsgWaitForMultipleObjects(1, &open.event, FALSE, INFINITE, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
          if (msg.message == WM_QUIT) {  // the loop ends; the quit goes on to the outer loop
            PostQuitMessage(static_cast<int>(msg.wParam));
            Settle(open, std::optional<Answer>());
            break;
          }
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
      } else if (r != WAIT_OBJECT_0) {
        Settle(open, std::optional<Answer>());
      }
    }
    std::optional<Answer> answer;
    {
      std::lock_guard<std::mutex> guard(lock_);
      answer = *open.given;
      std::erase(open_, &open);
      finish(history_[open.index], answer);
    }
    CloseHandle(open.event);
    return answer;
  }

  // Test side.  False when the question waiting now refuses the answer.
  bool Give(std::optional<Answer> answer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (open_.empty()) {
      queued_.push_back(std::move(answer));
      return true;
    }
    Open& open = *open_.back();
    if (open.given) return false;  // answered already, not yet closed
    if (answer && !open.accept(*answer)) return false;
    open.given = std::move(answer);
    SetEvent(open.event);
    return true;
  }

  std::optional<Request> Current() {
    std::lock_guard<std::mutex> guard(lock_);
    if (open_.empty()) return std::nullopt;
    return history_[open_.back()->index];
  }

  std::vector<Request> History() {
    std::lock_guard<std::mutex> guard(lock_);
    return history_;
  }

 private:
  struct Open {
    size_t index = 0;
    Accept accept;
    HANDLE event = nullptr;
    std::optional<std::optional<Answer>> given;
  };

  void Settle(Open& open, std::optional<Answer> answer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open.given) open.given = std::move(answer);
  }

  std::mutex lock_;
  std::vector<Request> history_;
  std::vector<Open*> open_;
  std::deque<std::optional<Answer>> queued_;
};

}  // namespace suite::controls
