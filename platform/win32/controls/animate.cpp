// The "SysAnimate32" class: plays a clip (an AVI resource of a module)
// over a frame range, a number of times or for ever, on the suite clock.
//
// As the real control plays on a thread of its own, the frame shown does
// not wait for the program's thread: it follows from the time the play
// began, so it moves on while the program blocks in a wait.
#include <algorithm>
#include <cstdlib>

#include "control_state.h"
#include "suite/clock.h"
#include "suite/resources.h"

namespace suite::controls {
namespace {

constexpr UINT kRepeatForever = static_cast<UINT>(-1);

struct Animate : ControlState {
  const res::ClipResource* clip = nullptr;
  bool playing = false;
  int from = 0, to = 0;
  UINT repeat = 0;
  uint64_t startedAt = 0;
  int stoppedFrame = 0;
};

// The frame shown at `now`, and whether the play still runs (lock held).
std::pair<int, bool> FrameAt(const Animate& a, uint64_t now) {
  if (!a.clip) return {0, false};
  if (!a.playing) return {a.stoppedFrame, false};
  const uint64_t length = static_cast<uint64_t>(a.to - a.from) + 1;
  const uint64_t steps = (now - a.startedAt) / kAnimateFrameMs;
  if (a.repeat != kRepeatForever && steps >= length * a.repeat) return {a.repeat ? a.to : a.from, false};
  return {a.from + static_cast<int>(steps % length), true};
}

// "#1002", "1002" or a clip name of the module.
const res::ClipResource* FindClip(HINSTANCE instance, LPCSTR name) {
  const res::ModuleResources* resources = res::Of(instance);
  if (!resources || !name) return nullptr;
  if (IS_INTRESOURCE(name)) return resources->Clip(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  const char* digits = name[0] == '#' ? name + 1 : name;
  char* end = nullptr;
  const long id = std::strtol(digits, &end, 10);
  return end && *end == '\0' && end != digits ? resources->Clip(static_cast<int>(id)) : nullptr;
}

void Stop(HWND hwnd, Animate& a, bool tell) {
  bool was;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    auto [frame, running] = FrameAt(a, clock::Now());
    was = running;
    a.stoppedFrame = frame;
    a.playing = false;
  }
  Changed(hwnd);
  if (was && tell) NotifyCommand(hwnd, ACN_STOP);
}

LRESULT Play(HWND hwnd, Animate& a, UINT repeat, int from, int to) {
  {
    std::lock_guard<std::mutex> guard(StateLock());
    if (!a.clip) return FALSE;
    const int last = a.clip->frames - 1;
    if (to == 0xFFFF || to == -1) to = last;
    if (from < 0 || from > to || to > last) return FALSE;
    a.from = from;
    a.to = to;
    a.repeat = repeat;
    a.startedAt = clock::Now();
    a.playing = true;
    a.stoppedFrame = from;
  }
  Changed(hwnd);
  NotifyCommand(hwnd, ACN_START);
  return TRUE;
}

}  // namespace

LRESULT CALLBACK AnimateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) Attach(hwnd, std::make_shared<Animate>());
  auto a = StateOf<Animate>(hwnd);
  if (!a || message == WM_NCDESTROY) {
    if (message == WM_NCDESTROY) Detach(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case ACM_OPENA: {
      Stop(hwnd, *a, true);
      if (!lParam) {  // close
        {
          std::lock_guard<std::mutex> guard(StateLock());
          a->clip = nullptr;
          a->stoppedFrame = 0;
        }
        Changed(hwnd);
        return TRUE;
      }
      // Without an instance the clip comes from the module that made the
      // control.
      HINSTANCE instance = wParam ? reinterpret_cast<HINSTANCE>(wParam)
                                  : reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE));
      const res::ClipResource* clip = FindClip(instance, reinterpret_cast<LPCSTR>(lParam));
      {
        std::lock_guard<std::mutex> guard(StateLock());
        a->clip = clip && clip->frames > 0 ? clip : nullptr;
        a->stoppedFrame = 0;
      }
      Changed(hwnd);
      if (!clip) return FALSE;
      if (GetWindowLongA(hwnd, GWL_STYLE) & ACS_AUTOPLAY) Play(hwnd, *a, kRepeatForever, 0, -1);
      return TRUE;
    }
    case ACM_PLAY:
      return Play(hwnd, *a, static_cast<UINT>(wParam), static_cast<SHORT>(LOWORD(lParam)),
                  static_cast<SHORT>(HIWORD(lParam)));
    case ACM_STOP:
      Stop(hwnd, *a, true);
      return TRUE;
    case ACM_ISPLAYING: {
      std::lock_guard<std::mutex> guard(StateLock());
      return FrameAt(*a, clock::Now()).second;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

std::optional<AnimateState> AnimateOf(HWND hwnd) {
  auto a = StateOf<Animate>(hwnd);
  if (!a) return std::nullopt;
  std::lock_guard<std::mutex> guard(StateLock());
  AnimateState state;
  state.open = a->clip != nullptr;
  if (a->clip) {
    state.clip = a->clip->id;
    state.description = a->clip->description;
    state.frames = a->clip->frames;
  }
  auto [frame, playing] = FrameAt(*a, clock::Now());
  state.frame = frame;
  state.playing = playing;
  state.from = a->from;
  state.to = a->to;
  state.repeat = static_cast<int>(a->repeat);
  return state;
}

std::vector<std::string> DescribeAnimate(HWND hwnd) {
  auto state = AnimateOf(hwnd);
  if (!state) return {};
  if (!state->open) return {"<animation: no clip>"};
  return {"<animation " + state->description + ": frame " + std::to_string(state->frame + 1) + " of " +
          std::to_string(state->frames) + (state->playing ? ", playing>" : ", still>")};
}

}  // namespace suite::controls
