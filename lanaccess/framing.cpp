// Async HDLC-like framing: byte stuffing in runs, framing a packet for the
// port, the per-link receive ring and the deframer.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {

uint32_t lap_stats[1];

void do_stuffing(uint8_t* out, const uint8_t* in, size_t n, size_t* outLength, uint32_t accm) {
  *outLength = ActiveFramingPath().stuff(out, in, n, accm);
}

int frm_send(uint8_t index, const uint8_t* packet, uint16_t length, uint32_t accm) {
  PPPTrace(kTraceData, "frm_send enter, len = 0x%x", length);
  if (length < 2) return kOk;  // not even a protocol field: no packet to frame
  // Every packet byte and both FCS bytes escaped, and the two flags.
  const UINT size = 2u * length + 6u;
  PVOID memory = nullptr;
  if (NdisAllocateMemoryWithTag(&memory, size, kMemoryTag) != NDIS_STATUS_SUCCESS) return kFramingNoMemory;
  auto* out = static_cast<uint8_t*>(memory);
  size_t o = 0;
  out[o++] = kFlag;
  size_t stuffed = 0;
  do_stuffing(out + o, packet, length, &stuffed, accm);
  o += stuffed;
  const uint16_t fcs = CalFCS(packet, length);
  const uint8_t fcsBytes[2] = {static_cast<uint8_t>(fcs), static_cast<uint8_t>(fcs >> 8)};
  do_stuffing(out + o, fcsBytes, 2, &stuffed, accm);
  o += stuffed;
  out[o++] = kFlag;
  PPPSend(index, out, static_cast<uint16_t>(o));
  NdisFreeMemory(memory, size, 0);
  PPPTrace(kTraceData, "frm_send: after deallocate memory");
  return kOk;
}

int FRMInit(FrameContext* frame) {
  PVOID memory = nullptr;
  if (NdisAllocateMemoryWithTag(&memory, kFrameBufferSize, kMemoryTag) != NDIS_STATUS_SUCCESS)
    return kNoQueueOrWorkItem;
  frame->frame = static_cast<uint8_t*>(memory);
  frame->complete = 0;
  frame->length = 0;
  frame->escape = 0;
  frame->hunt = 0;
  frame->put = frame->get = 0;
  frame->count = 0;
  frame->size = kReceiveRingSize;
  return kOk;
}

void FRMShutdown(FrameContext* frame) {
  if (frame->frame) NdisFreeMemory(frame->frame, kFrameBufferSize, 0);
  frame->frame = nullptr;
  frame->complete = 0;
  frame->length = 0;
  frame->escape = 0;
  frame->hunt = 0;
  frame->put = frame->get = 0;
  frame->count = 0;
  frame->size = kReceiveRingSize;
}

int FRMWriteRawData(FrameContext* frame, const uint8_t* data, size_t n) {
  PPPTrace(kTraceData, "FRMWriteRaw: Get = 0x%x, Put = 0x%x, Count = 0x%x", frame->get, frame->put, frame->count);
  if (static_cast<size_t>(frame->size - frame->count) < n) return kReceiveRingOverflow;
  const size_t first = n < static_cast<size_t>(frame->size - frame->put) ? n : frame->size - frame->put;
  std::memcpy(frame->ring + frame->put, data, first);
  std::memcpy(frame->ring, data + first, n - first);
  frame->put = static_cast<uint16_t>((frame->put + n) % frame->size);
  frame->count = static_cast<uint16_t>(frame->count + n);
  return kOk;
}

void DiscardPacket(FrameContext* frame) {
  frame->length = 0;
  frame->escape = 0;
  PPPTrace(kTraceData, "Packet discarded");
}

namespace {

int HandleFraming(const FrameContext* frame) {
  if (frame->escape) return kFrameEndsInEscape;
  if (frame->length <= 2) return kFrameTooShort;
  if (!CheckFrameFCS(frame->frame, frame->length)) return kBadFcs;
  return kOk;
}

}  // namespace

int FRMProcessFrameBuffer(FrameContext* frame) { return FRMProcessFrameBuffer(frame, ActiveFramingPath()); }

int FRMProcessFrameBuffer(FrameContext* frame, const FramingPath& path) {
  const uint16_t m = frame->count;
  uint16_t get = frame->get;
  uint16_t consumed = 0;
  int status = kNoCompleteFrame;
  auto advance = [&](size_t k) {
    get = static_cast<uint16_t>(get + k == frame->size ? 0 : get + k);
    consumed = static_cast<uint16_t>(consumed + k);
  };
  while (consumed < m) {
    // The bytes up to the ring's end or the count, whichever comes first.
    const uint8_t* run = frame->ring + get;
    const size_t runLength = std::min<size_t>(m - consumed, frame->size - get);
    if (frame->hunt) {
      // Whatever follows an over-long frame up to its flag is still that
      // frame, even when it looks like a frame of its own.
      const void* end = std::memchr(run, kFlag, runLength);
      if (end) frame->hunt = 0;
      advance(end ? static_cast<const uint8_t*>(end) - run + 1 : runLength);
      continue;
    }
    if (!frame->escape) {
      if (const size_t taken = path.deframeRun(frame, run, runLength)) {
        advance(taken);
        continue;
      }
    }
    uint8_t b = *run;
    advance(1);
    if (frame->escape) {
      frame->escape = 0;
      if (b == kFlag) {
        PPPTrace(kTraceData, "Discard PPP FLAG after ESC");
        if (frame->length) ++stats[kStatFramingErrors];
        DiscardPacket(frame);
        continue;
      }
      b ^= kEscapeXor;
    } else if (b == kEscape) {
      frame->escape = 1;
      continue;
    } else if (b == kFlag) {
      if (frame->length == 0) continue;
      PPPDataTrace(kTraceData, frame->frame, frame->length < kTraceFrameBytes ? frame->length : kTraceFrameBytes);
      PPPTrace(kTraceData, "before check frm error, length = 0x%x", frame->length);
      if (HandleFraming(frame) == kOk) {
        frame->complete = 1;
        PPPTrace(kTraceData, "complete frame received");
        status = kOk;
        break;
      }
      PPPDiscard(kStatFramingErrors, "Framing error");
      DiscardPacket(frame);
      continue;
    }
    if (frame->length >= kFrameBufferSize) {
      PPPDiscard(kStatFramingErrors, "large data - index = %d", frame->length);
      DiscardPacket(frame);
      frame->hunt = 1;
      status = kFrameTooLong;
      break;
    }
    frame->frame[frame->length++] = b;
  }
  frame->count = static_cast<uint16_t>(frame->count - consumed);
  frame->get = get;
  PPPTrace(kTraceData, "FRMProcess: Get = 0x%x, Put = 0x%x, Count = 0x%x", frame->get, frame->put, frame->count);
  return status;
}

int FRMGetNextFrame(FrameContext* frame, uint16_t* n) {
  if (!frame->complete) {
    const int status = FRMProcessFrameBuffer(frame);
    if (status != kOk) {
      PPPTrace(kTraceData, "FRMProcessFrameBuffer failed [0x%x]", status);
      return status;
    }
  }
  *n = frame->length;
  frame->complete = 0;
  frame->length = 0;
  return kOk;
}

}  // namespace nemora
