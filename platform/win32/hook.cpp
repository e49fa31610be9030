// Window hooks: SetWindowsHookExA, UnhookWindowsHookEx, CallNextHookEx and
// the chain call the rest of the layer makes.
//
// A chain runs the hooks of the calling thread first, newest first, then
// the hooks of every thread (thread id 0), newest first.  Hooks run on the
// thread whose event they see.
#include <algorithm>
#include <atomic>
#include <mutex>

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
  HookTable& t = Hooks();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<Hook> chain;
  for (auto it = t.hooks.rbegin(); it != t.hooks.rend(); ++it)
    if (it->id == id && it->threadId == me) chain.push_back(*it);
  for (auto it = t.hooks.rbegin(); it != t.hooks.rend(); ++it)
    if (it->id == id && it->threadId == 0) chain.push_back(*it);
  return chain;
}

}  // namespace

bool HasHooks(int id) {
  if (id < kFirstHook || id > kLastHook) return false;
  return Hooks().count[id - kFirstHook].load(std::memory_order_relaxed) > 0;
}

LRESULT CallHooks(int id, int code, WPARAM wParam, LPARAM lParam) {
  const std::vector<Hook> chain = Chain(id);
  if (chain.empty()) return 0;
  return chain.front().proc(code, wParam, lParam);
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
  t.hooks.push_back(Hook{handle, id, proc, threadId});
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
  int id;
  {
    HookTable& t = Hooks();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = std::find_if(t.hooks.begin(), t.hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
    if (it == t.hooks.end()) return 0;
    id = it->id;
  }
  const std::vector<Hook> chain = Chain(id);
  auto it = std::find_if(chain.begin(), chain.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == chain.end() || ++it == chain.end()) return 0;
  return it->proc(code, wParam, lParam);
}

}  // extern "C"
