// Writing framed packets to a link's port: start at once or queue, write
// with flow control (the stack may take part of a frame, or nothing until a
// transmit-room event), and on Windows 98/ME write queued frames from one
// system work item at a time.  Queue and transmit state change only under
// the adapter's spin lock, which the work item shares with the timer.
#include <cstring>

#include "nemora.h"

namespace nemora {
namespace {

struct SpinGuard {
  NemoraAdapter* adapter;
  KIRQL irql;
  explicit SpinGuard(NemoraAdapter* a) : adapter(a), irql(KfAcquireSpinLock(&a->lock)) {}
  ~SpinGuard() { KfReleaseSpinLock(&adapter->lock, irql); }
};

// Queues a frame from the send path for the work item.
void PPPNdisSaveWrite(PppConnectionBlock* block, const uint8_t* frame, uint16_t length) {
  if (!PutInQ(block->queue, frame, length)) PPPTrace(kTraceInfo, "PPPNdisSaveWrite: Error in queuing a send frame");
}

// The transmit buffer and the write of one frame belong to whoever claims
// them under the lock: nothing in progress and nothing left.
bool TransmitIdle(const PppConnectionBlock* block) { return !block->writeInProgress && block->txLeft == 0; }

}  // namespace

int PPPSend(uint8_t index, const uint8_t* frame, uint16_t length) {
  PPPTrace(kTraceData, "PPP Send for conn index = 0x%x", index);
  if (length) PPPDataTrace(kTraceData, frame, length < kTraceFrameBytes ? length : kTraceFrameBytes);
  lap_stats[0] += length;
  PppConnectionBlock* block = &pppConnectionArray[index];
  NemoraAdapter* adapter = CurrentAdapter();
  if (!block->queue || !adapter) return kOk;
  if (length == 0) return kOk;  // nothing to write: a zero-byte write would read as "no room"
  if (length > kMaxStuffedFrame) return kOk;  // cannot happen: frm_send bounds every frame

  if (IsWin98Flag && adapter->sendPathFlag) {
    PWORK_QUEUE_ITEM item = nullptr;
    {
      SpinGuard lock(adapter);
      PPPNdisSaveWrite(block, frame, length);
      if (adapter->writeWorkItem) {
        PPPTrace(kTraceData, "PPPSend exiting - previous queue item still active");
        return kOk;
      }
      item = static_cast<PWORK_QUEUE_ITEM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(WORK_QUEUE_ITEM), kWorkItemTag));
      if (!item) {
        PPPTrace(kTraceInfo, "PPPSend - write queue item allocation failed");
        return kNoQueueOrWorkItem;
      }
      ExInitializeWorkItem(item, PPPWriteDispatch, block);
      adapter->writeWorkItem = item;
    }
    ExQueueWorkItem(item, CriticalWorkQueue);
    return kOk;
  }
  if (!StartOrQFrame(block->queue, frame, length, block->txLeft, block, PPPStartWrite))
    PPPTrace(kTraceInfo, "Error in start or queue of a send frame");
  return kOk;
}

BOOLEAN StartOrQFrame(SendQueue* queue, const uint8_t* frame, uint16_t length, uint16_t bytesLeft,
                      PppConnectionBlock* block, StartRoutine start) {
  NemoraAdapter* adapter = CurrentAdapter();
  {
    SpinGuard lock(adapter);
    if (!(IsQEmpty(queue) && bytesLeft == 0 && TransmitIdle(block) && start)) {
      if (PutInQ(queue, frame, length)) return TRUE;
      PPPTrace(kTraceInfo, "Q Full");
      return FALSE;
    }
    block->writeInProgress = 1;  // claimed for this frame
  }
  return start(frame, length, block);
}

BOOLEAN PPPStartWrite(const uint8_t* frame, uint16_t length, PppConnectionBlock* block) {
  std::memcpy(block->txBuffer, frame, length);
  block->txPointer = block->txBuffer;
  block->txLeft = length;
  if (PPPKestrinWrite(block) != kPortNoRoom) PPPCompleteSend(block);
  return TRUE;
}

int PPPKestrinWrite(PppConnectionBlock* block) {
  NemoraAdapter* adapter = CurrentAdapter();
  block->writeInProgress = 1;
  for (;;) {
    uint16_t accepted = 0;
    if (!KestrinWrite(static_cast<uint16_t>(block->port), block->txPointer, block->txLeft, &accepted)) {
      SpinGuard lock(adapter);
      block->writeInProgress = 0;
      return kWriteFailed;
    }
    if (accepted > block->txLeft) accepted = block->txLeft;
    SpinGuard lock(adapter);
    block->txPointer += accepted;
    block->txLeft = static_cast<uint16_t>(block->txLeft - accepted);
    if (accepted == 0) {
      block->writeInProgress = 0;  // the rest waits for a transmit-room event
      return kPortNoRoom;
    }
    if (block->txLeft == 0) {
      block->writeInProgress = 0;
      PPPTrace(kTraceData, "SerialKestrinWrite: submitted for write completion on success\n");
      return kOk;
    }
  }
}

BOOLEAN GetQNextFrame(PppConnectionBlock* block) {
  SpinGuard lock(CurrentAdapter());
  if (!block->queue || !TransmitIdle(block) || IsQEmpty(block->queue)) return FALSE;
  uint16_t length = 0;
  const uint8_t* slot = GetFromQ(block->queue, &length);
  std::memcpy(block->txBuffer, slot, length);
  block->txPointer = block->txBuffer;
  block->txLeft = length;
  block->writeInProgress = 1;  // claimed for this frame
  return TRUE;
}

void PPPCompleteSend(PppConnectionBlock* block) {
  // One frame after another in a loop: however long the queue, the stack
  // stays as deep as for one frame.
  for (;;) {
    {
      SpinGuard lock(CurrentAdapter());
      block->txLeft = 0;
      block->txPointer = nullptr;
    }
    if (!GetQNextFrame(block)) return;
    if (PPPKestrinWrite(block) == kPortNoRoom) return;
  }
}

void PPPTransmitRoom(PppConnectionBlock* block) {
  {
    SpinGuard lock(CurrentAdapter());
    if (block->writeInProgress || block->txLeft == 0) return;
    block->writeInProgress = 1;
  }
  if (PPPKestrinWrite(block) != kPortNoRoom) PPPCompleteSend(block);
}

namespace {

// Writes the frame in the transmit buffer with the lock held on entry;
// the lock is released around each stack call and on return.
int PPPKestrinWriteWithLock(NemoraAdapter* adapter, PppConnectionBlock* block, KIRQL irql) {
  block->writeInProgress = 1;
  for (;;) {
    const uint8_t* pointer = block->txPointer;
    const uint16_t left = block->txLeft;
    KfReleaseSpinLock(&adapter->lock, irql);
    uint16_t accepted = 0;
    const bool ok = KestrinWrite(static_cast<uint16_t>(block->port), pointer, left, &accepted);
    irql = KfAcquireSpinLock(&adapter->lock);
    if (!ok) {
      block->writeInProgress = 0;
      block->txLeft = 0;  // the rest of this frame is abandoned
      block->txPointer = nullptr;
      KfReleaseSpinLock(&adapter->lock, irql);
      return kWriteFailed;
    }
    if (accepted > block->txLeft) accepted = block->txLeft;
    block->txPointer += accepted;
    block->txLeft = static_cast<uint16_t>(block->txLeft - accepted);
    if (accepted == 0 || block->txLeft == 0) {
      block->writeInProgress = 0;
      const bool done = block->txLeft == 0;
      if (done) block->txPointer = nullptr;
      KfReleaseSpinLock(&adapter->lock, irql);
      return done ? kOk : kPortNoRoom;
    }
  }
}

}  // namespace

void PPPWriteDispatch(PVOID context) {
  auto* block = static_cast<PppConnectionBlock*>(context);
  NemoraAdapter* adapter = CurrentAdapter();
  KIRQL irql = KfAcquireSpinLock(&adapter->lock);
  if (TransmitIdle(block)) {
    for (;;) {
      uint16_t length = 0;
      const uint8_t* slot = block->queue ? GetFromQ(block->queue, &length) : nullptr;
      if (!slot) break;  // the lock is still held: nothing can slip in unseen
      std::memcpy(block->txBuffer, slot, length);
      block->txPointer = block->txBuffer;
      block->txLeft = length;
      if (PPPKestrinWriteWithLock(adapter, block, irql) == kPortNoRoom) {
        irql = KfAcquireSpinLock(&adapter->lock);
        break;
      }
      irql = KfAcquireSpinLock(&adapter->lock);
    }
  }
  PWORK_QUEUE_ITEM item = adapter->writeWorkItem;
  __atomic_store_n(&adapter->writeWorkItem, nullptr, __ATOMIC_RELEASE);
  KfReleaseSpinLock(&adapter->lock, irql);
  ExFreePool(item);
}

}  // namespace nemora
