// Window hooks: SetWindowsHookExA, UnhookWindowsHookEx, CallNextHookEx and
// the chain call the rest of the layer makes.
//
// A chain runs the hooks of the calling thread first, newest first, then
// the system-wide hooks (thread id 0), newest first.  System-wide means
// every thread of the installer's machine: two copies of a program in one
// process are two PCs, and one PC's hooks never see the other's messages.
// Hooks run on the thread whose event they see.
//
// CallNextHookEx goes on from the hook that is running on the calling
// thread, whatever handle it is given, as on Windows: a hook procedure in a
// library that did not install itself has no handle to pass.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "suite/machine.h"
#include "user.h"

namespace suite::user {
namespace {

constexpr int kFirstHook = WH_MSGFILTER;
constexpr int kLastHook = WH_MOUSE_LL;

struct Hook {
  HHOOK handle;
  int id;
  HOOKPROC proc;
  DWORD threadId;
  std::shared_ptr<machine::Machine> machine;  // the installer's, for system-wide hooks
};

struct HookTable {
  std::mutex lock;
  std::vector<Hook> hooks;  // oldest first
  uintptr_t next = 0x00020004;
  std::atomic<int> count[kLastHook - kFirstHook + 1] = {};
};

HookTable& Hooks() {
  static HookTable table;
  return table;
}

// The chain for the calling thread, in calling order.
std::vector<Hook> Chain(int id) {
  const DWORD me = GetCurrentThreadId();
  const std::shared_ptr<machine::Machine> mine = machine::Current();
  HookTable& t = Hooks();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<Hook> chain;
  for (auto it = t.hooks.rbegin(); it != t.hooks.rend(); ++it)
    if (it->id == id && it->threadId == me) chain.push_back(*it);
  for (auto it = t.hooks.rbegin(); it != t.hooks.rend(); ++it)
    if (it->id == id && it->threadId == 0 && it->machine == mine) chain.push_back(*it);
  return chain;
}

// The hook running on this thread, innermost first (a hook may send a
// message that runs another chain).
struct Running {
  std::vector<Hook> chain;
  size_t index;
  Running* outer;
};
thread_local Running* t_running = nullptr;

// Runs chain[index], which may go on with CallNextHookEx.
LRESULT RunFrom(std::vector<Hook> chain, size_t index, int code, WPARAM wParam, LPARAM lParam) {
  if (index >= chain.size()) return 0;
  const HOOKPROC proc = chain[index].proc;
  Running frame{std::move(chain), index, t_running};
  t_running = &frame;
  struct Restore {
    Running* outer;
    ~Restore() { t_running = outer; }
  } restore{frame.outer};
  return proc(code, wParam, lParam);
}

}  // namespace

bool HasHooks(int id) {
  if (id < kFirstHook || id > kLastHook) return false;
  return Hooks().count[id - kFirstHook].load(std::memory_order_relaxed) > 0;
}

LRESULT CallHooks(int id, int code, WPARAM wParam, LPARAM lParam) {
  return RunFrom(Chain(id), 0, code, wParam, lParam);
}

}  // namespace suite::user

using namespace suite::user;

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (id < kFirstHook || id > kLastHook) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  HookTable& t = Hooks();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto handle = reinterpret_cast<HHOOK>(t.next);
  t.next += 4;
  t.hooks.push_back(Hook{handle, id, proc, threadId, threadId == 0 ? suite::machine::Current() : nullptr});
  ++t.count[id - kFirstHook];
  return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  HookTable& t = Hooks();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = std::find_if(t.hooks.begin(), t.hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == t.hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  --t.count[it->id - kFirstHook];
  t.hooks.erase(it);
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  if (t_running) return RunFrom(t_running->chain, t_running->index + 1, code, wParam, lParam);
  // Called outside any chain: go on after `hook` in this thread's chain.
  int id;
  {
    HookTable& t = Hooks();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = std::find_if(t.hooks.begin(), t.hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
    if (it == t.hooks.end()) return 0;
    id = it->id;
  }
  std::vector<Hook> chain = Chain(id);
  auto it = std::find_if(chain.begin(), chain.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == chain.end()) return 0;
  const auto next = static_cast<size_t>(it - chain.begin()) + 1;
  return RunFrom(std::move(chain), next, code, wParam, lParam);
}

}  // extern "C"
