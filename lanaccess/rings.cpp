// The four callbacks the stack calls, the data and event rings they fill
// under the adapter's spin lock, and the 10 ms adapter timer that drains
// both (events first) in the miniport's serialized context.
#include <cstring>

#include "nemora.h"

namespace nemora {

int NemoraSubmitData(NemoraAdapter* adapter, uint16_t port, const uint8_t* data, uint16_t length) {
  DataRingRecord& ring = adapter->DataRing;
  KIRQL irql = KfAcquireSpinLock(&adapter->lock);
  // A slot counts as used from its reservation on, so the count includes
  // slots still being filled.
  if (ring.count >= kDataSlots) {
    KfReleaseSpinLock(&adapter->lock, irql);
    return kRingFull;
  }
  if (length > kDataSlotBytes) {
    KfReleaseSpinLock(&adapter->lock, irql);
    return kChunkTooLong;
  }
  const int slot = ring.write;
  ring.write = (ring.write + 1) % kDataSlots;
  __atomic_add_fetch(&ring.count, 1, __ATOMIC_ACQ_REL);
  ring.length[slot] = 0xFFFF;  // reserved, not filled yet
  KfReleaseSpinLock(&adapter->lock, irql);

  ring.slots[slot].port = port;
  if (length) std::memcpy(ring.slots[slot].data, data, length);
  __atomic_store_n(&ring.length[slot], length, __ATOMIC_RELEASE);
  return kOk;
}

int NemoraSubmitEvent(NemoraAdapter* adapter, uint16_t port, uint32_t type, const void* data, uint16_t length) {
  EventRingRecord& ring = adapter->EventRing;
  KIRQL irql = KfAcquireSpinLock(&adapter->lock);
  if (ring.count >= kEventSlots) {
    KfReleaseSpinLock(&adapter->lock, irql);
    return kRingFull;
  }
  if (length > kEventSlotBytes) {
    KfReleaseSpinLock(&adapter->lock, irql);
    return kChunkTooLong;
  }
  const int slot = ring.write;
  ring.write = (ring.write + 1) % kEventSlots;
  __atomic_add_fetch(&ring.count, 1, __ATOMIC_ACQ_REL);
  ring.length[slot] = 0xFFFF;
  KfReleaseSpinLock(&adapter->lock, irql);

  ring.slots[slot].type = type;
  ring.slots[slot].port = port;
  if (length) std::memcpy(ring.slots[slot].data, data, length);
  __atomic_store_n(&ring.length[slot], length, __ATOMIC_RELEASE);
  return kOk;
}

extern "C" uint32_t PPPDataProc(uint16_t port, uint8_t* data, uint16_t length) {
  NemoraAdapter* adapter = CurrentAdapter();
  if (adapter && NemoraSubmitData(adapter, port, data, length) != kOk) {
    // The stack hears 0 whatever happens, so the loss is only ours to tell.
    // This runs in the stack's context, beside the tick: count atomically.
    __atomic_add_fetch(&stats[kStatStackDataDrops], 1, __ATOMIC_RELAXED);
    PPPTrace(kTraceInfo, "%u bytes lost: data ring full or chunk too long on port = 0x%x", length, port);
  }
  return 0;
}

extern "C" uint32_t PPPEventProc(uint32_t events, uint16_t port) {
  PPPTrace(kTraceData, "Received event port = 0x%x and event = 0x%x", port, events);
  NemoraAdapter* adapter = CurrentAdapter();
  return adapter ? NemoraSubmitEvent(adapter, port, kEventPort, &events, sizeof events) : kRingFull;
}

extern "C" uint32_t BTPortMgmtCallback(uint32_t result, uint16_t port) {
  NemoraAdapter* adapter = CurrentAdapter();
  return adapter ? NemoraSubmitEvent(adapter, port, kEventPortMgmt, &result, sizeof result) : kRingFull;
}

extern "C" uint32_t DeviceStatusCallback(uint8_t maxConnections) {
  NemoraAdapter* adapter = CurrentAdapter();
  return adapter ? NemoraSubmitEvent(adapter, 0, kEventDeviceStatus, &maxConnections, 1) : kRingFull;
}

namespace {

// A reserved slot whose copy has not finished yet ends the drain for this tick.
bool Filled(const uint16_t& length) { return __atomic_load_n(&length, __ATOMIC_ACQUIRE) != 0xFFFF; }

void DrainEvents(NemoraAdapter* adapter) {
  EventRingRecord& ring = adapter->EventRing;
  const LONG n = __atomic_load_n(&ring.count, __ATOMIC_ACQUIRE);
  LONG done = 0;
  for (; done < n && Filled(ring.length[ring.read]); ++done) {
    const EventSlot& slot = ring.slots[ring.read];
    uint32_t value = 0;
    switch (slot.type) {
      case kEventPort:
        std::memcpy(&value, slot.data, 4);
        NdisPPPEventProc(value, slot.port);
        break;
      case kEventPortMgmt:
        std::memcpy(&value, slot.data, 4);
        NdisBTPortMgmtCallback(value, slot.port);
        break;
      case kEventDeviceStatus:
        NdisDeviceStatusCallback(slot.data[0]);
        break;
      default:
        break;
    }
    ring.read = (ring.read + 1) % kEventSlots;
  }
  KIRQL irql = KfAcquireSpinLock(&adapter->lock);
  __atomic_sub_fetch(&ring.count, done, __ATOMIC_ACQ_REL);
  KfReleaseSpinLock(&adapter->lock, irql);
}

void DrainData(NemoraAdapter* adapter) {
  DataRingRecord& ring = adapter->DataRing;
  const LONG n = __atomic_load_n(&ring.count, __ATOMIC_ACQUIRE);
  LONG done = 0;
  for (; done < n && Filled(ring.length[ring.read]); ++done) {
    const DataSlot& slot = ring.slots[ring.read];
    NdisPPPDataProc(slot.port, slot.data, ring.length[ring.read]);
    ring.read = (ring.read + 1) % kDataSlots;
  }
  KIRQL irql = KfAcquireSpinLock(&adapter->lock);
  __atomic_sub_fetch(&ring.count, done, __ATOMIC_ACQ_REL);
  KfReleaseSpinLock(&adapter->lock, irql);
}

}  // namespace

void NemoraTimeoutHandler(PVOID, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<NemoraAdapter*>(context);
  ++adapter->tickCount;
  DrainEvents(adapter);
  DrainData(adapter);
  NdisMSetTimer(&adapter->timer, kTimerPeriodMs);
}

}  // namespace nemora
