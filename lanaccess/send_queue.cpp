// A link's queue of framed packets waiting for the port: 15 preallocated
// slots in a ring, head and tail -1 when empty.
#include <cstring>

#include "nemora.h"

namespace nemora {

BOOLEAN CreateQ(SendQueue* queue) {
  PVOID memory = nullptr;
  if (NdisAllocateMemoryWithTag(&memory, sizeof(QueueSlot) * kQueueSlots, kMemoryTag) != NDIS_STATUS_SUCCESS) {
    PPPTrace(kTraceInfo, "Q creation failed");
    queue->arena = nullptr;
    return FALSE;
  }
  queue->arena = static_cast<QueueSlot*>(memory);
  queue->head = queue->tail = -1;
  PPPTrace(kTraceData, "Q created");
  return TRUE;
}

void DestroyQ(SendQueue* queue) {
  if (queue->arena) NdisFreeMemory(queue->arena, sizeof(QueueSlot) * kQueueSlots, 0);
  queue->arena = nullptr;
  queue->head = queue->tail = -1;
  PPPTrace(kTraceData, "Q Destroyed");
}

BOOLEAN IsQEmpty(const SendQueue* queue) { return queue->head == -1; }

BOOLEAN IsQFull(const SendQueue* queue) { return (queue->tail + 1) % kQueueSlots == queue->head; }

BOOLEAN PutInQ(SendQueue* queue, const uint8_t* frame, uint16_t length) {
  if (!queue->arena || IsQFull(queue) || length == 0 || length > kMaxStuffedFrame) return FALSE;
  if (IsQEmpty(queue)) {
    queue->head = queue->tail = 0;
  } else {
    queue->tail = (queue->tail + 1) % kQueueSlots;
  }
  QueueSlot& slot = queue->arena[queue->tail];
  std::memcpy(slot.data, frame, length);
  slot.length = length;
  return TRUE;
}

const uint8_t* GetFromQ(SendQueue* queue, uint16_t* length) {
  if (!queue->arena || IsQEmpty(queue)) {
    PPPTrace(kTraceData, "Q Empty");
    return nullptr;
  }
  const QueueSlot& slot = queue->arena[queue->head];
  *length = slot.length;
  if (queue->head == queue->tail) {
    queue->head = queue->tail = -1;
  } else {
    queue->head = (queue->head + 1) % kQueueSlots;
  }
  return slot.data;
}

}  // namespace nemora
