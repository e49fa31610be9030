// The send path: frames the local stack sends on the adapter.  ARP for a
// peer is answered here; IGMP is dropped; everything else goes to the IP
// forwarding towards the peers.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {
namespace {

// One buffer is enough: the miniport is serialized.
uint8_t g_sendFrame[kMaxFrame];

constexpr size_t kArpFrame = 42;          // Ethernet header and the 28-byte ARP body
constexpr size_t kArpReplyBody = 50;      // indicated after the header
constexpr size_t kIgmpProtocolByte = 23;  // the IP protocol field

size_t Flatten(PNDIS_PACKET packet) {
  UINT physical, count, total;
  PNDIS_BUFFER buffer;
  NdisQueryPacket(packet, &physical, &count, &buffer, &total);
  size_t n = 0;
  while (buffer && n < kMaxFrame) {
    PVOID address;
    UINT length;
    NdisQueryBuffer(buffer, &address, &length);
    const size_t take = length < kMaxFrame - n ? length : kMaxFrame - n;
    if (take) std::memcpy(g_sendFrame + n, address, take);  // an empty buffer may have no address
    n += take;
    NdisGetNextBuffer(buffer, &buffer);
  }
  return n;
}

void HandleArp(NemoraAdapter* adapter, uint8_t* frame, size_t n) {
  if (n < kArpFrame) {
    PPPDiscard(kStatBadLanFrames, "NemoraSend: ARP discarded: %zu bytes hold no addresses", n);
    return;
  }
  uint8_t* senderIp = frame + 28;
  uint8_t* targetIp = frame + 38;
  if (std::memcmp(senderIp, targetIp, 4) == 0) {
    ++stats[kStatSelfArps];
    PPPTrace(kTraceInfo, "NemoraSend: Self ARP discarded");
    return;
  }
  ++stats[kStatArps];
  // Only the exchange of the link that owns the address matters: while it
  // looks for a lease the address is not the peer's yet.  A link that
  // renews its lease still holds it.
  const PppConnectionBlock* owner = PPPFindByIp(targetIp);
  const uint8_t state = owner ? get_dhcp_state(owner->index) : uint8_t{DHCP_IDLE};
  if (state == DHCP_SELECTING || state == DHCP_REQUESTING) {
    PPPTrace(kTraceInfo, "NemoraSend: ARP discarded due to DHCP is in process");
    return;
  }
  if (!owner) {
    PPPTrace(kTraceInfo, "NemoraSend: ARP discarded due to not connected IP address");
    return;
  }
  if (!adapter) return;  // nobody to answer to
  uint8_t oldSender[4], oldTarget[4];
  std::memcpy(oldSender, senderIp, 4);
  std::memcpy(oldTarget, targetIp, 4);
  std::memcpy(frame + 0, adapter->currentMac, 6);
  std::memcpy(frame + 6, adapter->peerMac, 6);
  Put16(frame + 14, 1);
  Put16(frame + 16, kEtherTypeIp);
  frame[18] = 6;
  frame[19] = 4;
  Put16(frame + 20, 2);
  std::memcpy(frame + 22, adapter->peerMac, 6);
  std::memcpy(frame + 28, oldTarget, 4);
  std::memcpy(frame + 32, adapter->currentMac, 6);
  std::memcpy(frame + 38, oldSender, 4);
  // The body past the 28 ARP bytes is padding up to the minimum frame.
  if (n < kEthHeader + kArpReplyBody) std::memset(frame + n, 0, kEthHeader + kArpReplyBody - n);
  PPPTrace(kTraceInfo, "NemoraSend: ARP replied from IP: %d.%d.%d.%d", oldTarget[0], oldTarget[1], oldTarget[2], oldTarget[3]);
  PPPTrace(kTraceInfo, "NemoraSend: ARP replied to for IP: %d.%d.%d.%d", oldSender[0], oldSender[1], oldSender[2],
           oldSender[3]);
  NemoraIndicateReceive(adapter, frame, frame + kEthHeader, kArpReplyBody);
  ++stats[kStatArpReplies];
}

// What to do with the frame in g_sendFrame.
void Dispatch(size_t n) {
  NemoraAdapter* adapter = CurrentAdapter();
  if (n < kEthHeader) {
    PPPDiscard(kStatBadLanFrames, "NemoraSend: %zu bytes hold no Ethernet header", n);
    return;
  }
  if (g_sendFrame[12] == 0x08 && g_sendFrame[13] == 0x06) {
    HandleArp(adapter, g_sendFrame, n);
    return;
  }
  if (n > kIgmpProtocolByte && g_sendFrame[kIgmpProtocolByte] == kIpProtoIgmp) {
    ++stats[kStatIgmpDrops];
    return;
  }
  PPPIpSend(g_sendFrame, n);
}

}  // namespace

NDIS_STATUS NemoraSend(NDIS_HANDLE, PNDIS_PACKET packet, UINT) {
  const size_t n = Flatten(packet);
  ++stats[kStatFrames];
  stats[kStatBytes] += static_cast<uint32_t>(n);
  Dispatch(n);
  return NDIS_STATUS_SUCCESS;
}

void ReceiveLanFrame(std::span<const uint8_t> frame) {
  const size_t n = std::min(frame.size(), kMaxFrame);
  if (n) std::memcpy(g_sendFrame, frame.data(), n);
  Dispatch(n);
}

}  // namespace nemora
