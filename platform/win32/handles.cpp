// The kernel handle table and the generic waitable-object plumbing.
//
// A handle value holds its slot and the slot's generation, which moves on
// each close: a handle kept after its close names nothing, even once its
// slot holds another object.
#include <algorithm>

#include "kernel.h"

namespace suite::kernel {
namespace {

constexpr uintptr_t kPseudoCurrentProcess = static_cast<uintptr_t>(-1);
constexpr uintptr_t kPseudoCurrentThread = static_cast<uintptr_t>(-2);

constexpr unsigned kIndexBits = 18;  // live handles at once: 2^18 - 1
constexpr unsigned kGenerationBits = 6;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
constexpr uintptr_t kGenerationMask = (uintptr_t{1} << kGenerationBits) - 1;

struct Slot {
  std::shared_ptr<KObject> object;
  uintptr_t generation = 0;
};

struct HandleTable {
  std::mutex lock;
  std::vector<Slot> slots;  // handle value = (generation << 18 | index + 1) * 4
  std::vector<size_t> free;
};

HANDLE Encode(size_t index, uintptr_t generation) {
  return reinterpret_cast<HANDLE>(((generation << kIndexBits) | (index + 1)) << 2);
}

// The slot a handle value names, when it is current (table lock held).
Slot* Decode(HandleTable& t, HANDLE handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value % 4 != 0 || (value >> 2) >> (kIndexBits + kGenerationBits) != 0) return nullptr;
  const uintptr_t index = ((value >> 2) & kIndexMask) - 1;
  const uintptr_t generation = (value >> 2) >> kIndexBits;
  if (index >= t.slots.size() || t.slots[index].generation != generation || !t.slots[index].object) return nullptr;
  return &t.slots[index];
}

// Never destroyed: a thread the process did not stop may still resolve a
// handle while the process exits and static objects are torn down.
HandleTable& Table() {
  static HandleTable* const table = new HandleTable;
  return *table;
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
  } else if (t.slots.size() < kIndexMask) {
    index = t.slots.size();
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  t.slots[index].object = std::move(object);
  return Encode(index, t.slots[index].generation);
}

std::shared_ptr<KObject> Resolve(HANDLE handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == kPseudoCurrentThread) return CurrentThreadShared();
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* slot = Decode(t, handle);
  return slot ? slot->object : nullptr;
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
  std::shared_ptr<KObject> dropped;  // destroyed outside the table lock
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* slot = Decode(t, handle);
  if (!slot) return false;
  dropped = std::move(slot->object);
  slot->generation = (slot->generation + 1) & kGenerationMask;
  t.free.push_back(static_cast<size_t>(slot - t.slots.data()));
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
