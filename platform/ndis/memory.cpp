// Pool memory with tags, counted so tests see leaks, and failures a test
// can inject; spin locks.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sched.h>

#include "suite/ndis_host.h"

namespace suite::ndis {
namespace {

std::mutex g_poolLock;
std::map<void*, size_t>& Blocks() {
  static std::map<void*, size_t> blocks;
  return blocks;
}
int g_failCountdown = 0;

void* Allocate(size_t n) {
  std::lock_guard<std::mutex> lock(g_poolLock);
  if (g_failCountdown > 0 && --g_failCountdown == 0) return nullptr;
  void* p = std::malloc(n ? n : 1);
  if (p) Blocks()[p] = n;
  return p;
}

void Free(void* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(g_poolLock);
  Blocks().erase(p);
  std::free(p);
}

}  // namespace

size_t OutstandingAllocations() {
  std::lock_guard<std::mutex> lock(g_poolLock);
  return Blocks().size();
}

void FailAllocation(int nth) {
  std::lock_guard<std::mutex> lock(g_poolLock);
  g_failCountdown = nth;
}

}  // namespace suite::ndis

extern "C" {

NDIS_STATUS NdisAllocateMemoryWithTag(PVOID* VirtualAddress, UINT Length, ULONG) {
  *VirtualAddress = suite::ndis::Allocate(Length);
  return *VirtualAddress ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
}

void NdisFreeMemory(PVOID VirtualAddress, UINT, UINT) { suite::ndis::Free(VirtualAddress); }

PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T NumberOfBytes, ULONG) { return suite::ndis::Allocate(NumberOfBytes); }

void ExFreePool(PVOID P) { suite::ndis::Free(P); }

// A spin lock is held for a few instructions and its holder never waits
// while holding it, so spinning (yielding the processor) is enough.
void KeInitializeSpinLock(PKSPIN_LOCK SpinLock) { __atomic_store_n(SpinLock, 0, __ATOMIC_RELEASE); }

KIRQL KfAcquireSpinLock(PKSPIN_LOCK SpinLock) {
  ULONG_PTR expected = 0;
  while (!__atomic_compare_exchange_n(SpinLock, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    expected = 0;
    sched_yield();
  }
  return PASSIVE_LEVEL;
}

void KfReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL) { __atomic_store_n(SpinLock, 0, __ATOMIC_RELEASE); }

}  // extern "C"
