// The "msctls_progress32" class: a range, a position kept inside it and a
// step.
#include <algorithm>

#include "control_state.h"

namespace suite::controls {
namespace {

struct Progress : ControlState {
  int low = 0, high = 100, pos = 0, step = 10;
};

// Sets the position (clamped into the range); returns the old one.
int Place(HWND hwnd, Progress& p, long long pos) {
  int old;
  bool changed;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    old = p.pos;
    const int lo = std::min(p.low, p.high), hi = std::max(p.low, p.high);
    p.pos = static_cast<int>(std::clamp<long long>(pos, lo, hi));
    changed = p.pos != old;
  }
  if (changed) Changed(hwnd);
  return old;
}

LRESULT SetRange(HWND hwnd, Progress& p, int low, int high) {
  LRESULT old;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    old = MAKELRESULT(static_cast<WORD>(p.low), static_cast<WORD>(p.high));
    p.low = low;
    p.high = high;
  }
  Place(hwnd, p, p.pos);
  Changed(hwnd);
  return old;
}

}  // namespace

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) Attach(hwnd, std::make_shared<Progress>());
  auto p = StateOf<Progress>(hwnd);
  if (!p || message == WM_NCDESTROY) {
    if (message == WM_NCDESTROY) Detach(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case PBM_SETRANGE:
      return SetRange(hwnd, *p, LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32:
      return SetRange(hwnd, *p, static_cast<int>(static_cast<LONG_PTR>(wParam)), static_cast<int>(lParam));
    case PBM_GETRANGE: {
      std::lock_guard<std::mutex> guard(StateLock());
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{p->low, p->high};
      return wParam ? p->low : p->high;
    }
    case PBM_SETPOS:
      return Place(hwnd, *p, static_cast<int>(static_cast<LONG_PTR>(wParam)));
    case PBM_DELTAPOS:
      return Place(hwnd, *p, static_cast<long long>(p->pos) + static_cast<int>(static_cast<LONG_PTR>(wParam)));
    case PBM_GETPOS: {
      std::lock_guard<std::mutex> guard(StateLock());
      return p->pos;
    }
    case PBM_SETSTEP: {
      std::lock_guard<std::mutex> guard(StateLock());
      const int old = p->step;
      p->step = static_cast<int>(static_cast<LONG_PTR>(wParam));
      return old;
    }
    case PBM_STEPIT: {
      long long next;
      int low;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        next = static_cast<long long>(p->pos) + p->step;
        low = p->low;
        // Past the end the bar starts over.
        if (next > std::max(p->low, p->high)) next = low;
      }
      return Place(hwnd, *p, next);
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

std::optional<ProgressState> ProgressOf(HWND hwnd) {
  auto p = StateOf<Progress>(hwnd);
  if (!p) return std::nullopt;
  std::lock_guard<std::mutex> guard(StateLock());
  return ProgressState{p->low, p->high, p->pos};
}

std::vector<std::string> DescribeProgress(HWND hwnd) {
  auto state = ProgressOf(hwnd);
  if (!state) return {};
  constexpr int kCells = 20;
  const long long span = static_cast<long long>(state->high) - state->low;
  const int filled = span > 0 ? static_cast<int>((static_cast<long long>(state->pos) - state->low) * kCells / span) : 0;
  return {"[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kCells - filled), '.') +
          "] " + std::to_string(state->pos) + " of " + std::to_string(state->low) + ".." + std::to_string(state->high)};
}

}  // namespace suite::controls
