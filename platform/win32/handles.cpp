// The kernel handle table and the generic waitable-object plumbing.
#include <algorithm>

#include "kernel.h"

namespace suite::kernel {
namespace {

constexpr uintptr_t kPseudoCurrentProcess = static_cast<uintptr_t>(-1);
constexpr uintptr_t kPseudoCurrentThread = static_cast<uintptr_t>(-2);

struct HandleTable {
  std::mutex lock;
  std::vector<std::shared_ptr<KObject>> slots;  // handle value = (index + 1) * 4
  std::vector<size_t> free;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

void KObject::RemoveWaiter(Waiter* w) {
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) waiters_.erase(it);
}

void KObject::SignalChanged() {
  for (Waiter* w : waiters_) Wake(*w);
}

HANDLE NewHandle(std::shared_ptr<KObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  size_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
    t.slots[index] = std::move(object);
  } else {
    index = t.slots.size();
    t.slots.push_back(std::move(object));
  }
  return reinterpret_cast<HANDLE>((index + 1) * 4);
}

std::shared_ptr<KObject> Resolve(HANDLE handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == kPseudoCurrentThread) return CurrentThreadShared();
  if (value == 0 || value % 4 != 0) return nullptr;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const size_t index = value / 4 - 1;
  return index < t.slots.size() ? t.slots[index] : nullptr;
}

bool ResolveAll(std::span<const HANDLE> handles, std::vector<std::shared_ptr<KObject>>& out) {
  out.clear();
  for (HANDLE h : handles) {
    auto object = Resolve(h);
    if (!object) return false;
    out.push_back(std::move(object));
  }
  return true;
}

bool CloseKernelHandle(HANDLE handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == kPseudoCurrentThread || value == kPseudoCurrentProcess) return true;
  if (value == 0 || value % 4 != 0) return false;
  std::shared_ptr<KObject> dropped;  // destroyed outside the table lock
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const size_t index = value / 4 - 1;
  if (index >= t.slots.size() || !t.slots[index]) return false;
  dropped = std::move(t.slots[index]);
  t.free.push_back(index);
  return true;
}

}  // namespace suite::kernel

using namespace suite::kernel;

extern "C" {

BOOL WINAPI CloseHandle(HANDLE handle) {
  if (!CloseKernelHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE, HANDLE source, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD) {
  auto object = Resolve(source);
  if (!object || !target) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = NewHandle(std::move(object));
  return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(-1)); }
HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(-2)); }

}  // extern "C"
