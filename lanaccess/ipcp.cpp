// IPCP in the server role: an empty Configure-Request of our own, the
// peer's address (fixed, or leased by DHCP on its behalf) and primary DNS
// server given by Configure-Nak, and IPCP's state changes.
#include <algorithm>
#include <cstring>

#include "cp_options.h"
#include "nemora.h"

namespace nemora {

namespace {

constexpr size_t kProtoAndHeader = 2 + kCpHeader;
constexpr size_t kAddressOption = 6;

void SendIpcp(PppConnectionBlock* block, const uint8_t* packet, size_t length) {
  frm_send(block->index, packet, static_cast<uint16_t>(length), block->lcp->peerAccm);
}

void Reply(PppConnectionBlock* block, uint8_t* packet, uint8_t code, size_t list) {
  packet[2] = code;
  Put16(packet + 4, static_cast<uint16_t>(list + kCpHeader));
  SendIpcp(block, packet, list + kProtoAndHeader);
}

void IpcpSendConfigRequest(PppConnectionBlock* block, int kind) {
  IpcpContext& ipcp = *block->ipcp;
  uint8_t* request = ipcp.lastRequest;
  switch (kind) {
    case kIpcpNew:
    case kIpcpWithoutOptions:
      // Van Jacobson compression is never configured, so the request
      // carries no options either way.
      ipcp.storedFlags = kind == kIpcpNew ? ipcp.configuredFlags : 0;
      Put16(request, kProtoIpcp);
      request[2] = CP_CONFIG_REQUEST;
      request[3] = block->lcpId++;
      Put16(request + 4, kCpHeader);
      break;
    case kIpcpResend:
      break;
    default:
      return;
  }
  SendIpcp(block, request, Get16(request + 4) + 2u);
}

// Addresses are the only options this side takes, each of six bytes.
bool IpcpOptionAcceptable(const CpOptionView& option) {
  return (option.type == IPCP_OPT_IP_ADDRESS || option.type == IPCP_OPT_PRIMARY_DNS) &&
         option.whole.size() == kAddressOption;
}

// Moves every option this side does not take to the front of the area.
// The list has been checked to walk cleanly.
bool IsIpcpConfigRejected(std::span<uint8_t> options, size_t* list) {
  CpWriter rejected(options);  // never ahead of the walk, so in place is safe
  ForEachCpOption(options, [&](const CpOptionView& option) {
    if (!IpcpOptionAcceptable(option)) rejected.Put(option.whole);
  });
  *list = rejected.size();
  return rejected.size() != 0;
}

// Every option here is an address of six bytes (the others were rejected),
// and each gives at most one Nak option of six bytes: the Nak fits in the
// request's place.
bool IsIpcpConfigNakd(PppConnectionBlock* block, std::span<uint8_t> options, size_t* list) {
  IpcpContext& ipcp = *block->ipcp;
  PPPTrace(kTraceInfo, "IsIpcpConfigNakd entry, conn index = 0x%x", block->index);
  uint8_t naks[kMaxPppPacket];
  CpWriter out(std::span<uint8_t>(naks, std::min(options.size(), sizeof naks)));
  auto nak = [&](uint8_t type, const uint8_t* address) {
    const uint8_t option[kAddressOption] = {type, kAddressOption, address[0], address[1], address[2], address[3]};
    out.Put(option);
  };
  ForEachCpOption(options, [&](const CpOptionView& option) {
    const uint8_t* value = option.value().data();
    const bool zero = Get32(value) == 0;
    if (option.type == IPCP_OPT_IP_ADDRESS) {
      if (zero) {
        PPPTrace(kTraceInfo, "IpcpSendConfigNak ipaddr1 - 0x%x ipaddr2 - 0x%x", Get32(value), Get32(ipcp.peerIp));
        if (ipcp.dhcpStatus == kDhcpNotStarted) {
          dhcp_start(block->index, block->peerAddress, "", block, DHCP_Callback);
          ipcp.dhcpStatus = kDhcpRunning;
        }
        if (ipcp.dhcpStatus == kDhcpRunning || (ipcp.dhcpStatus == kDhcpObtained && Get32(ipcp.peerIp) != 0))
          nak(IPCP_OPT_IP_ADDRESS, ipcp.peerIp);
      } else {
        std::memcpy(ipcp.peerIp, value, 4);
      }
    } else if (option.type == IPCP_OPT_PRIMARY_DNS) {
      if ((ipcp.dhcpStatus == kDhcpObtained && std::memcmp(value, ipcp.peerDns, 4) != 0) ||
          ipcp.dhcpStatus == kDhcpRunning) {
        nak(IPCP_OPT_PRIMARY_DNS, ipcp.peerDns);
      } else {
        std::memcpy(ipcp.peerDns, value, 4);
      }
    }
  });
  std::memcpy(options.data(), naks, out.size());
  *list = out.size();
  const bool nakd = out.size() != 0;
  PPPTrace(kTraceInfo, "IsIpcpConfigNakd exit, conn index = 0x%x, nak = 0x%x dhcp_state = %d", block->index, nakd,
           ipcp.dhcpStatus);
  return nakd;
}

void IpcpProcessConfigReq(PppConnectionBlock* block, uint8_t* packet) {
  IpcpContext& ipcp = *block->ipcp;
  if (ipcp.state == IPCP_DOWN || ipcp.state == IPCP_STOPPING) return;
  const std::span<uint8_t> options(packet + kProtoAndHeader, Get16(packet + 4) - kCpHeader);
  size_t list = 0;
  enum { kGood, kRejected, kNakd } verdict = kGood;
  if (IsIpcpConfigRejected(options, &list)) {
    verdict = kRejected;
  } else if (IsIpcpConfigNakd(block, options, &list)) {
    verdict = kNakd;
  }
  auto answer = [&] {
    if (verdict == kRejected) {
      Reply(block, packet, CP_CONFIG_REJECT, list);
    } else if (verdict == kNakd) {
      // While DHCP runs (or after it failed) the peer hears nothing and retries.
      if (ipcp.dhcpStatus == kDhcpNotStarted || ipcp.dhcpStatus == kDhcpObtained)
        Reply(block, packet, CP_CONFIG_NAK, list);
    } else {
      packet[2] = CP_CONFIG_ACK;
      SendIpcp(block, packet, Get16(packet + 4) + 2u);
    }
  };
  switch (ipcp.state) {
    case IPCP_CONFIG_REQ_SENT:
      if (verdict == kGood) ipcp.state = IPCP_CONFIG_ACK_SENT;
      answer();
      break;
    case IPCP_CONFIG_ACK_RCVD:
      if (verdict == kGood) ipcp.state = IPCP_OPEN;
      answer();
      break;
    case IPCP_CONFIG_ACK_SENT:
      if (verdict != kGood) ipcp.state = IPCP_CONFIG_REQ_SENT;
      answer();
      break;
    case IPCP_OPEN:
      if (verdict == kGood) {
        ipcp.state = IPCP_CONFIG_ACK_SENT;
      } else {
        ipcp.state = IPCP_CONFIG_REQ_SENT;
        IpcpSendConfigRequest(block, kIpcpNew);
      }
      answer();
      break;
    default:
      break;
  }
}

void IpcpProcessConfigAnswer(PppConnectionBlock* block, const uint8_t* packet) {
  IpcpContext& ipcp = *block->ipcp;
  if (packet[3] != ipcp.lastRequest[3]) return;
  const uint8_t code = packet[2];
  if (code == CP_CONFIG_ACK && !CpAckMatchesRequest(packet, ipcp.lastRequest)) {
    PPPDiscard(kStatBadIpcp, "IPCP Configure-Ack not matching the request discarded, conn index = 0x%x",
               block->index);
    return;
  }
  switch (ipcp.state) {
    case IPCP_CONFIG_REQ_SENT:
      if (code == CP_CONFIG_ACK) ipcp.state = IPCP_CONFIG_ACK_RCVD;
      if (code == CP_CONFIG_NAK) IpcpSendConfigRequest(block, kIpcpResend);
      if (code == CP_CONFIG_REJECT) IpcpSendConfigRequest(block, kIpcpWithoutOptions);
      break;
    case IPCP_CONFIG_ACK_RCVD:
      ipcp.state = IPCP_CONFIG_REQ_SENT;
      if (code == CP_CONFIG_NAK) IpcpSendConfigRequest(block, kIpcpResend);
      if (code == CP_CONFIG_REJECT) IpcpSendConfigRequest(block, kIpcpWithoutOptions);
      break;
    case IPCP_CONFIG_ACK_SENT:
      if (code == CP_CONFIG_ACK) ipcp.state = IPCP_OPEN;
      if (code == CP_CONFIG_NAK) IpcpSendConfigRequest(block, kIpcpResend);
      if (code == CP_CONFIG_REJECT) IpcpSendConfigRequest(block, kIpcpWithoutOptions);
      break;
    case IPCP_OPEN:
      ipcp.state = IPCP_CONFIG_REQ_SENT;
      if (code != CP_CONFIG_ACK) IpcpSendConfigRequest(block, kIpcpNew);
      break;
    default:
      // DOWN, and STOPPING: the peer is being told to stop, so answers to
      // an old request are dropped.
      break;
  }
}

void IpcpSendTerminateAck(PppConnectionBlock* block, uint8_t* packet) { Reply(block, packet, CP_TERMINATE_ACK, 0); }

void IpcpProcessTerminateRequest(PppConnectionBlock* block, uint8_t* packet) {
  IpcpContext& ipcp = *block->ipcp;
  switch (ipcp.state) {
    case IPCP_DOWN:
    case IPCP_STOPPING:
    case IPCP_CONFIG_REQ_SENT:
      break;
    case IPCP_CONFIG_ACK_RCVD:
    case IPCP_CONFIG_ACK_SENT:
      ipcp.state = IPCP_CONFIG_REQ_SENT;
      break;
    case IPCP_OPEN:
      ipcp.state = IPCP_STOPPING;
      break;
    default:
      return;
  }
  IpcpSendTerminateAck(block, packet);
}

void IpcpReleaseIp(PppConnectionBlock* block) {
  dhcp_stop(block->index);
  std::memset(block->ipcp->peerIp, 0, 4);
}

}  // namespace

const char* IpcpGetStateName(int32_t state) {
  static const char* const names[] = {"DOWN", "STOPPING", "CONFIG_REQ_SENT", "CONFIG_ACK_RCVD", "CONFIG_ACK_SENT",
                                      "OPEN"};
  return state >= 0 && state <= IPCP_OPEN ? names[state] : "UNDEFINED";
}

void IpcpResetProto(IpcpContext* ipcp) {
  ipcp->dhcpStatus = kDhcpNotStarted;
  std::memset(ipcp->peerIp, 0, 4);
  std::memset(ipcp->peerDns, 0, 4);
  ipcp->termId = kNoTerminateId;
}

void IpcpUp(PppConnectionBlock* block) {
  if (!block->ipcp) return;
  PPPTrace(kTraceInfo, "IpcpUp entry, conn index = 0x%x, ipcp state = %s", block->index,
           IpcpGetStateName(block->ipcp->state));
  if (block->ipcp->state == IPCP_DOWN) {
    block->ipcp->state = IPCP_CONFIG_REQ_SENT;
    IpcpResetProto(block->ipcp);
    IpcpSendConfigRequest(block, kIpcpNew);
  }
  PPPTrace(kTraceInfo, "IpcpUp exit, conn index = 0x%x, ipcp state = %s", block->index,
           IpcpGetStateName(block->ipcp->state));
}

void IpcpDown(PppConnectionBlock* block) {
  if (!block->ipcp) return;
  if (block->ipcp->state >= IPCP_STOPPING && block->ipcp->state <= IPCP_OPEN) {
    block->ipcp->state = IPCP_DOWN;
    IpcpReleaseIp(block);
    IpcpResetProto(block->ipcp);
  }
}

int ProcessIPCPPacket(PppConnectionBlock* block, uint8_t* packet, uint16_t length) {
  if (!block->ipcp || !block->lcp) return kBadIpcpLength;
  if (length < kProtoAndHeader) {
    PPPDiscard(kStatBadIpcp, "IPCP packet discarded: %u bytes, conn index = 0x%x", length, block->index);
    return kBadIpcpLength;
  }
  const uint16_t declared = Get16(packet + 4);
  if (declared < kCpHeader || declared + 2u > length) {
    PPPDiscard(kStatBadIpcp, "IPCP packet discarded: length 0x%x in %u bytes, conn index = 0x%x", declared, length,
               block->index);
    return kBadIpcpLength;
  }
  const uint8_t code = packet[2];
  if (code >= CP_CONFIG_REQUEST && code <= CP_CONFIG_REJECT &&
      !CpOptionsWellFormed({packet + kProtoAndHeader, declared - kCpHeader})) {
    PPPDiscard(kStatBadIpcp, "IPCP packet discarded: options overrun, conn index = 0x%x", block->index);
    return kBadIpcpLength;
  }
  switch (code) {
    case CP_CONFIG_REQUEST:
      IpcpProcessConfigReq(block, packet);
      break;
    case CP_CONFIG_ACK:
    case CP_CONFIG_NAK:
    case CP_CONFIG_REJECT:
      IpcpProcessConfigAnswer(block, packet);
      break;
    case CP_TERMINATE_REQUEST:
      IpcpProcessTerminateRequest(block, packet);
      break;
    default:
      break;  // a Terminate-Ack matches nothing we sent; other codes are ignored
  }
  return kOk;
}

void DHCP_Callback(uint32_t address, uint32_t dns, void* context) {
  auto* block = static_cast<PppConnectionBlock*>(context);
  if (!block || !block->ipcp) return;
  if (address == 0 && block->ipcp->dhcpStatus == kDhcpObtained) {
    // The lease ended without renewal: the server may give the address to
    // someone else, so the peer must stop using it.
    PPPTrace(kTraceInfo, "DHCP_Callback: lease of the peer's address ended, conn index = 0x%x", block->index);
    block->ipcp->dhcpStatus = kDhcpFailed;
    PPPTerminateLink(block);
    return;
  }
  if (address == 0) {
    PPPTrace(kTraceInfo, "DHCP_Callback: Ip address not obtained");
    block->ipcp->dhcpStatus = kDhcpFailed;
    return;
  }
  PPPTrace(kTraceInfo, "DHCP_Callback: IP address obtained");
  block->ipcp->dhcpStatus = kDhcpObtained;
  Put32(block->ipcp->peerIp, address);
  Put32(block->ipcp->peerDns, dns);
  PPPTrace(kTraceInfo, "DHCP returned IP:0x%x, DNS:0x%x", address, dns);
}

}  // namespace nemora
