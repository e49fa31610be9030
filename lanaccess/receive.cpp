// What a link's port delivers: the "CLIENT" greeting of direct-connection
// clients, then chunks fed to the deframer and each whole frame dispatched
// by protocol.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {

namespace {

// One packet, protocol field first, in a buffer its handler may answer in.
void Dispatch(PppConnectionBlock* block, uint8_t* packet, uint16_t n) {
  if (Get16(packet) == kProtoIp) {
    if (block->ipcp->state == IPCP_OPEN) {
      ProcessIPPacket(block, packet + 2, static_cast<uint16_t>(n - 2));
    } else {
      PPPTrace(kTraceInfo, "pkt discarded due to IPCP not up on conn = 0x%x", block->index);
    }
    return;
  }
  ProcessLNMPacket(block, packet, n);
}

}  // namespace

int PPPNotifyBytesRxed(PppConnectionBlock* block, const uint8_t* data, uint16_t length) {
  if (!block->frame || !block->lcp || !block->ipcp) return kOk;
  const size_t greeting = sizeof kClientGreeting - 1;
  if ((block->state == PPP_LCP_REQ_SENT || block->state == PPP_STARTING) && length >= greeting &&
      std::memcmp(data, kClientGreeting, greeting) == 0) {
    PPPTrace(kTraceInfo, "CLIENTSERVER Send for conn index = 0x%x", block->index);
    block->state = PPP_UNDEFINED;
    uint16_t accepted;
    KestrinWrite(static_cast<uint16_t>(block->port), reinterpret_cast<const uint8_t*>(kClientAnswer),
                 sizeof kClientAnswer - 1, &accepted);
    return kOk;
  }
  PPPTrace(kTraceData, "Prepare to write raw data on conn index = 0x%x", block->index);
  if (FRMWriteRawData(block->frame, data, length) != kOk) {
    PPPDiscard(kStatRingOverflows, "%u bytes lost: receive ring full on conn index = 0x%x", length, block->index);
    return kReceiveRingOverflow;
  }

  for (;;) {
    uint16_t n = 0;
    const int status = FRMGetNextFrame(block->frame, &n);
    if (status == kFrameTooLong) continue;  // the rest of the ring may still hold good frames
    if (status != kOk) break;
    uint8_t* frame = block->frame->frame;
    if (n < 6) {  // address, control, protocol and FCS at the least
      PPPDiscard(kStatFramingErrors, "pkt discarded due to short packet received, size = %d", n);
      continue;
    }
    const uint16_t protocol = Get16(frame + 2);
    PPPTrace(kTraceData, "A full PPP frame is obtained on conn index = 0x%x & protocol = 0x%x", block->index,
             protocol);
    if (n - 6 > block->lcp->localMru) {
      PPPDiscard(kStatFramingErrors, "pkt discarded due to large packet received, size = %d", n - 6);
      continue;
    }
    Dispatch(block, frame + 2, static_cast<uint16_t>(n - 4));
    // A packet handler may have taken the link down and freed its memory.
    if (!block->frame || !block->lcp || !block->ipcp) break;
  }
  return kOk;
}

void ProcessLNMPacket(PppConnectionBlock* block, uint8_t* packet, uint16_t length) {
  PPPTrace(kTraceData, "ProcessLNMPacket entered on conn index = 0x%x", block->index);
  PPPDataTrace(kTraceData, packet, length);
  switch (Get16(packet)) {
    case kProtoIpcp:
      ProcessIPCPPacket(block, packet, length);
      break;
    case kProtoLcp:
      ProcessLCPPacket(block, packet, length);
      break;
    case kProtoPap:
      break;
    default:
      PppProcessBadProtocol(block, packet, length);
      PPPTrace(kTraceInfo, "Protocol unknown to LanAccessServer");
      break;
  }
}

int ReceivePeerBytes(PppConnectionBlock* block, std::span<const uint8_t> bytes) {
  // The port delivers at most a ring slot at a time; longer buffers go in
  // slot-sized pieces, as they would have arrived.
  int status = kOk;
  for (size_t at = 0; at < bytes.size() && block->frame; at += kDataSlotBytes) {
    const size_t n = std::min(kDataSlotBytes, bytes.size() - at);
    status = PPPNotifyBytesRxed(block, bytes.data() + at, static_cast<uint16_t>(n));
  }
  return status;
}

void ReceivePppPacket(PppConnectionBlock* block, std::span<const uint8_t> packet) {
  if (!block->lcp || !block->ipcp) return;
  // Replies are built in the packet's own buffer, so it is copied; a
  // packet no frame could carry is malformed.
  uint8_t copy[kFrameBufferSize];
  if (packet.size() < 2 || packet.size() - 2 > block->lcp->localMru || packet.size() > sizeof copy) {
    PPPDiscard(kStatFramingErrors, "pkt discarded: %zu bytes, conn index = 0x%x", packet.size(), block->index);
    return;
  }
  std::memcpy(copy, packet.data(), packet.size());
  Dispatch(block, copy, static_cast<uint16_t>(packet.size()));
}

}  // namespace nemora
