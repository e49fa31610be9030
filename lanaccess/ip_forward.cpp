// IP between the peers and the local stack: packets from a peer indicated
// as Ethernet frames from the peer MAC, frames from the local stack framed
// as PPP for the peer that owns the destination address, and the DHCP
// server's answers handed to the DHCP client.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {

void ProcessIPPacket(PppConnectionBlock* block, const uint8_t* packet, uint16_t n) {
  // An IPv4 header that fits, and a total length within what arrived;
  // bytes after it (a peer's padding) are not passed on.
  const size_t headerLength = n >= 1 ? (packet[0] & 0x0Fu) * 4u : 0;
  if (n < kIpHeader || n > kMaxPppPacket || packet[0] >> 4 != 4 || headerLength < kIpHeader ||
      Get16(packet + 2) < headerLength || Get16(packet + 2) > n) {
    PPPDiscard(kStatBadIp, "IP packet discarded: malformed, %u bytes, conn index = 0x%x", n, block->index);
    return;
  }
  n = Get16(packet + 2);
  NemoraAdapter* adapter = CurrentAdapter();
  if (!adapter) return;
  uint8_t header[kEthHeader];
  std::memcpy(header, adapter->currentMac, 6);
  std::memcpy(header + 6, adapter->peerMac, 6);
  Put16(header + 12, kEtherTypeIp);
  // Short packets are padded with zeros up to the minimum frame.
  uint8_t body[kMaxPppPacket];
  const size_t size = std::max<size_t>(n + kEthHeader, kEthHeader + kMinIndicatedBody) - kEthHeader;
  std::memcpy(body, packet, n);
  std::memset(body + n, 0, size - n);
  NemoraIndicateReceive(adapter, header, body, static_cast<UINT>(size));
  PPPTrace(kTraceData, "Ethernet frame is indicated to NDIS");
}

void PPPIpSend(uint8_t* frame, size_t n) {
  if (n < kEthHeader + kIpHeader || Get16(frame + 16) < kIpHeader) {
    PPPDiscard(kStatBadLanFrames, "IP packet discarded: no IP header to route by, %zu bytes", n);
    return;
  }
  PPPDataTrace(kTraceData, frame + kEthHeader, std::min(n - kEthHeader, kTraceFrameBytes));
  // A UDP datagram from the server port behind a plain 20-byte header.
  if (n >= 36 && frame[kEthHeader] == 0x45 && frame[23] == kIpProtoUdp && Get16(frame + 34) == kBootpServerPort) {
    PPPTrace(kTraceInfo, "PPPIpSend: DHCP packet");
    PPPDataTrace(kTraceData, frame + kEthHeader, std::min(n - kEthHeader, kDhcpTraceBytes));
    dhcp_process_frame(frame + kEthHeader, n - kEthHeader);
    return;
  }
  PppConnectionBlock* target = PPPFindByIp(frame + 30);
  if (!target) {
    PPPTrace(kTraceInfo, "IP packet discarded due to no ppp connection");
    return;
  }
  size_t total = Get16(frame + 16);
  if (total > kMaxIpToPeer) {
    PPPTrace(kTraceInfo, "IP packet discarded due to large size, size = %zu", total);
    return;
  }
  total = std::min(total, n - kEthHeader);
  NemoraAdapter* adapter = CurrentAdapter();
  if (!adapter) return;
  adapter->sendPathFlag = 1;
  IPSend(target, frame + 12, static_cast<uint16_t>(total + 2));
  adapter->sendPathFlag = 0;
}

int IPSend(PppConnectionBlock* block, uint8_t* buffer, uint16_t length) {
  PPPTrace(kTraceData, "IP packet rxed from stack is sent");
  if (!buffer) return kNullIpBuffer;
  Put16(buffer, kProtoIp);
  frm_send(block->index, buffer, length, block->lcp ? block->lcp->peerAccm : kAccmAll);
  return kOk;
}

// A link without an address (0.0.0.0 while it waits for one) owns none.
PppConnectionBlock* PPPFindByIp(const uint8_t address[4]) {
  if (Get32(address) == 0) return nullptr;
  for (auto& block : pppConnectionArray)
    if (block.ipcp && std::memcmp(block.ipcp->peerIp, address, 4) == 0) return &block;
  return nullptr;
}

BOOLEAN PPP_ip_connected(const uint8_t address[4]) { return PPPFindByIp(address) != nullptr; }

}  // namespace nemora
