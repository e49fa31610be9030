// LCP in the server role: this side's Configure-Request (ACCM and MRU
// only), the answers to the peer's requests, and the link state changes
// that received LCP packets cause.  No restart timer: a lost packet is
// made good by the peer's own retries.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {

ServerOptionRecord ServerOption;

namespace {

constexpr size_t kProtoAndHeader = 2 + kCpHeader;  // protocol, code, identifier, length

void SendLcp(PppConnectionBlock* block, const uint8_t* packet, size_t length) {
  frm_send(block->index, packet, static_cast<uint16_t>(length), kAccmAll);
}

uint8_t FlagForType(uint8_t type) {
  switch (type) {
    case 1: return 0x01;
    case 2: return 0x02;
    case 3: return 0x04;
    case 4: return 0x08;
    case 5: return 0x10;
    case 7: return 0x20;
    case 8: return 0x40;
    default: return 0;
  }
}

// Answers a received packet from its own buffer: code changed, `list`
// bytes of options (already at the front of its options area).
void ReplyWithList(PppConnectionBlock* block, uint8_t* packet, uint8_t code, size_t list) {
  packet[2] = code;
  Put16(packet + 4, static_cast<uint16_t>(list + kCpHeader));
  SendLcp(block, packet, list + kProtoAndHeader);
}

void LcpSendTerminateAck(PppConnectionBlock* block, uint8_t* packet) { ReplyWithList(block, packet, CP_TERMINATE_ACK, 0); }

// Walks the options and moves every one this side does not accept to the
// front of the area; an option without a sound length makes the whole
// request rejected.  Returns whether it is rejected and the list length.
bool IsLcpConfigRejected(const PppConnectionBlock* block, uint8_t* options, size_t n, size_t* list) {
  size_t moved = 0, pos = 0;
  bool rejected = false;
  while (pos < n) {
    const size_t length = pos + 1 < n ? options[pos + 1] : 0;
    if (length < 2 || pos + length > n) {
      rejected = true;
      break;
    }
    if (!(FlagForType(options[pos]) & block->lcp->optionFlags)) {
      std::memmove(options + moved, options + pos, length);
      moved += length;
      rejected = true;
    }
    pos += length;
  }
  *list = moved;
  if (rejected) PPPTrace(kTraceInfo, "Config rejected: rejected length = 0x%zx", moved);
  return rejected;
}

bool IsPppLcpConfigNakd(uint8_t* options, size_t n, size_t* list) {
  for (size_t pos = 0; pos + 2 <= n && options[pos + 1] >= 2; pos += options[pos + 1]) {
    if (options[pos] == LCP_OPT_MRU && options[pos + 1] == 4 && Get16(options + pos + 2) < kMinPeerMru) {
      options[0] = LCP_OPT_MRU;
      options[1] = 4;
      Put16(options + 2, kMinPeerMru);
      *list = 4;
      PPPTrace(kTraceInfo, "Config naked");
      return true;
    }
  }
  return false;
}

void LcpUpdateOnGoodConfigReq(PppConnectionBlock* block, const uint8_t* options, size_t n) {
  for (size_t pos = 0; pos + 2 <= n && options[pos + 1] >= 2; pos += options[pos + 1]) {
    if (options[pos] == LCP_OPT_MRU && options[pos + 1] == 4) {
      block->lcp->peerMru = Get16(options + pos + 2);
      PPPTrace(kTraceInfo, "LCP MRU = 0x%x", block->lcp->peerMru);
    } else if (options[pos] == LCP_OPT_ACCM && options[pos + 1] == 6) {
      block->lcp->peerAccm = Get32(options + pos + 2);
      PPPTrace(kTraceInfo, "LCP char map = 0x%x", block->lcp->peerAccm);
    }
  }
}

void ProcessLcpConfigRequest(PppConnectionBlock* block, uint8_t* packet) {
  const int32_t state = block->state;
  if (state == PPP_REGISTER || state == PPP_INIT || state == PPP_STARTING || state == PPP_CLOSING ||
      state == PPP_STOPPING)
    return;
  if (state == PPP_CLOSED) {
    LcpSendTerminateAck(block, packet);
    return;
  }
  const size_t n = (Get16(packet + 4) - kCpHeader) & 0xFF;
  uint8_t* options = packet + kProtoAndHeader;
  size_t list = 0;
  uint8_t answer = CP_CONFIG_ACK;
  if (IsLcpConfigRejected(block, options, n, &list)) {
    answer = CP_CONFIG_REJECT;
  } else if (IsPppLcpConfigNakd(options, n, &list)) {
    answer = CP_CONFIG_NAK;
  }
  const bool good = answer == CP_CONFIG_ACK;
  auto reply = [&] {
    if (good) {
      LcpUpdateOnGoodConfigReq(block, options, n);
      packet[2] = CP_CONFIG_ACK;
      SendLcp(block, packet, Get16(packet + 4) + 2u);
    } else {
      ReplyWithList(block, packet, answer, list);
    }
  };
  switch (state) {
    case PPP_STOPPED:
      // A new request of our own, then the answer: Ack-Sent after an Ack,
      // Req-Sent after a Nak or Reject.
      LcpSendConfigReq(block, kRequestNew, nullptr, 0);
      block->state = good ? PPP_LCP_ACK_SENT : PPP_LCP_REQ_SENT;
      reply();
      break;
    case PPP_LCP_REQ_SENT:
    case PPP_UNDEFINED:
      reply();
      if (good) {
        block->state = PPP_LCP_ACK_SENT;
        LcpSendConfigReq(block, kRequestNew, nullptr, 0);
      }
      break;
    case PPP_LCP_ACK_RCVD:
      reply();
      if (good) {
        block->state = PPP_OPEN;
        IpcpUp(block);
      }
      break;
    case PPP_LCP_ACK_SENT:
      if (!good) block->state = PPP_LCP_REQ_SENT;
      reply();
      break;
    case PPP_OPEN:
      block->state = PPP_LCP_ACK_SENT;
      reply();
      IpcpDown(block);
      break;
    default:
      break;
  }
}

void ProcessLcpConfigAnswer(PppConnectionBlock* block, uint8_t* packet) {
  if (packet[3] != block->lcp->lastRequest[3]) return;  // not the request we sent last
  const uint8_t code = packet[2];
  const int32_t state = block->state;
  if (state == PPP_CLOSED || state == PPP_STOPPED) {
    LcpSendTerminateAck(block, packet);
    return;
  }
  const size_t n = Get16(packet + 4) - kCpHeader;
  const uint8_t* options = packet + kProtoAndHeader;
  switch (code) {
    case CP_CONFIG_ACK:
      if (state == PPP_LCP_REQ_SENT || state == PPP_UNDEFINED) {
        block->state = PPP_LCP_ACK_RCVD;
      } else if (state == PPP_LCP_ACK_RCVD) {
        block->state = PPP_LCP_REQ_SENT;
      } else if (state == PPP_LCP_ACK_SENT) {
        block->state = PPP_OPEN;
        IpcpUp(block);
      } else if (state == PPP_OPEN) {
        block->state = PPP_LCP_ACK_SENT;
        IpcpDown(block);
      }
      break;
    case CP_CONFIG_NAK:
      if (state == PPP_LCP_REQ_SENT || state == PPP_UNDEFINED || state == PPP_LCP_ACK_SENT) {
        LcpSendConfigReq(block, kRequestAfterNak, options, static_cast<uint16_t>(n));
      } else if (state == PPP_LCP_ACK_RCVD) {
        block->state = PPP_LCP_REQ_SENT;
        LcpSendConfigReq(block, kRequestAfterNak, options, static_cast<uint16_t>(n));
      } else if (state == PPP_OPEN) {
        block->state = PPP_LCP_REQ_SENT;
        LcpSendConfigReq(block, kRequestAfterNak, options, static_cast<uint16_t>(n));
        IpcpDown(block);
      }
      break;
    case CP_CONFIG_REJECT:
      if (state == PPP_LCP_ACK_RCVD) {
        block->state = PPP_LCP_REQ_SENT;
      } else if (state == PPP_OPEN) {
        block->state = PPP_LCP_REQ_SENT;
        IpcpDown(block);
      }
      LcpSendConfigReq(block, kRequestAfterReject, nullptr, 0);
      break;
    default:
      break;
  }
}

void ProcessTerminateRequest(PppConnectionBlock* block, uint8_t* packet) {
  switch (block->state) {
    case PPP_CLOSED:
    case PPP_STOPPED:
    case PPP_CLOSING:
    case PPP_STOPPING:
    case PPP_LCP_REQ_SENT:
    case PPP_UNDEFINED:
      LcpSendTerminateAck(block, packet);
      break;
    case PPP_LCP_ACK_RCVD:
    case PPP_LCP_ACK_SENT:
      block->state = PPP_LCP_REQ_SENT;
      LcpSendTerminateAck(block, packet);
      break;
    case PPP_OPEN:
      block->state = PPP_STOPPING;
      LcpSendTerminateAck(block, packet);
      IpcpDown(block);
      break;
    default:
      break;
  }
}

void ProcessTerminateAck(PppConnectionBlock* block, const uint8_t* packet) {
  PPPTrace(kTraceInfo, "Last termid = 0x%x", block->lcp->lastTermId);
  if (packet[3] != block->lcp->lastTermId) return;
  switch (block->state) {
    case PPP_CLOSING: block->state = PPP_CLOSED; break;
    case PPP_STOPPING: block->state = PPP_STOPPED; break;
    case PPP_LCP_ACK_RCVD: block->state = PPP_LCP_REQ_SENT; break;
    case PPP_OPEN:
      block->state = PPP_LCP_REQ_SENT;
      LcpSendConfigReq(block, kRequestNew, nullptr, 0);
      IpcpDown(block);
      break;
    default:
      break;
  }
}

void ProcessCodeReject(PppConnectionBlock* block, const uint8_t* packet, uint16_t length) {
  if (length < kProtoAndHeader + 1) return;
  const uint8_t rejected = packet[6];
  if (rejected < CP_CONFIG_REQUEST || rejected > LCP_PROTOCOL_REJECT) return;  // harmless to lose
  switch (block->state) {
    case PPP_CLOSING: block->state = PPP_CLOSED; break;
    case PPP_STOPPING:
    case PPP_LCP_REQ_SENT:
    case PPP_LCP_ACK_RCVD:
    case PPP_LCP_ACK_SENT:
    case PPP_UNDEFINED:
      block->state = PPP_STOPPED;
      break;
    case PPP_OPEN:
      block->state = PPP_STOPPING;
      LcpSendTerminateRequest(block);
      IpcpDown(block);
      break;
    default:
      break;
  }
}

// Code-Reject and Protocol-Reject in RFC 1661's layout: a header of our
// own, then the rejected packet (or protocol and information), cut to fit
// the peer's MRU.
void SendReject(PppConnectionBlock* block, uint8_t code, const uint8_t* rejected, size_t n) {
  uint8_t out[kProtoAndHeader + kMaxPppPacket];
  const size_t room = std::min<size_t>(block->lcp->peerMru, kMaxPppPacket) - kCpHeader;
  n = std::min(n, room);
  Put16(out, kProtoLcp);
  out[2] = code;
  out[3] = block->lcpId++;
  Put16(out + 4, static_cast<uint16_t>(n + kCpHeader));
  std::memcpy(out + kProtoAndHeader, rejected, n);
  SendLcp(block, out, n + kProtoAndHeader);
}

}  // namespace

void LcpSendConfigReq(PppConnectionBlock* block, int kind, const uint8_t* nak, uint16_t nakLength) {
  LcpContext& lcp = *block->lcp;
  uint8_t* request = lcp.lastRequest;
  if (kind == kRequestNew) {
    lcp.requestAccm = 0;
    Put16(request, kProtoLcp);
    request[2] = CP_CONFIG_REQUEST;
    request[3] = block->lcpId++;
    Put16(request + 4, 14);
    request[6] = LCP_OPT_ACCM;
    request[7] = 6;
    Put32(request + 8, lcp.requestAccm);
    request[12] = LCP_OPT_MRU;
    request[13] = 4;
    Put16(request + 14, lcp.requestMru);
    SendLcp(block, request, 16);
    return;
  }
  if (kind != kRequestAfterNak) return;
  const size_t stored = Get16(request + 4) - kCpHeader;
  uint8_t* options = request + kProtoAndHeader;
  for (size_t pos = 0; pos + 2 <= nakLength && nak[pos + 1] >= 2 && pos + nak[pos + 1] <= nakLength;
       pos += nak[pos + 1]) {
    for (size_t s = 0; s + 2 <= stored && options[s + 1] >= 2; s += options[s + 1]) {
      if (options[s] == nak[pos] && options[s + 1] == nak[pos + 1]) {
        std::memcpy(options + s + 2, nak + pos + 2, nak[pos + 1] - 2u);
        break;
      }
    }
  }
  PPPTrace(kTraceInfo, "LcpSendConfigReq due to NAK on index = 0x%x", block->index);
  SendLcp(block, request, stored + kProtoAndHeader);
}

void LcpSendTerminateRequest(PppConnectionBlock* block) {
  uint8_t packet[kProtoAndHeader];
  Put16(packet, kProtoLcp);
  packet[2] = CP_TERMINATE_REQUEST;
  packet[3] = block->lcpId++;
  Put16(packet + 4, kCpHeader);
  block->lcp->lastTermId = packet[3];
  PPPTrace(kTraceInfo, "Send terminate request, conn index = 0x%x, term id = 0x%x", block->index, packet[3]);
  SendLcp(block, packet, sizeof packet);
}

int ProcessLCPPacket(PppConnectionBlock* block, uint8_t* packet, uint16_t length) {
  if (!block->lcp || length < kProtoAndHeader) return kBadLcpLength;
  const uint16_t declared = Get16(packet + 4);
  // The packet must fit in what arrived, after the protocol field.
  if (declared < kCpHeader || declared + 2u > length) return kBadLcpLength;
  const uint8_t code = packet[2];
  switch (code) {
    case CP_CONFIG_REQUEST:
      ProcessLcpConfigRequest(block, packet);
      break;
    case CP_CONFIG_ACK:
    case CP_CONFIG_NAK:
    case CP_CONFIG_REJECT:
      if (block->state >= PPP_CLOSED) ProcessLcpConfigAnswer(block, packet);
      break;
    case CP_TERMINATE_REQUEST:
      ProcessTerminateRequest(block, packet);
      break;
    case CP_TERMINATE_ACK:
      ProcessTerminateAck(block, packet);
      break;
    case CP_CODE_REJECT:
      ProcessCodeReject(block, packet, length);
      break;
    case LCP_PROTOCOL_REJECT:
      // We send only LCP, IPCP and IP: a peer refusing IPCP cannot be
      // given an address, so IPCP stops.  No reject goes back.
      if (block->state == PPP_OPEN && declared >= kCpHeader + 2 && Get16(packet + 6) == kProtoIpcp) IpcpDown(block);
      break;
    case LCP_ECHO_REQUEST:
      if (block->state == PPP_OPEN) {
        packet[2] = LCP_ECHO_REPLY;
        PPPTrace(kTraceInfo, "LcpSendEchoReply on index = 0x%x", block->index);
        SendLcp(block, packet, declared + 2u);
      }
      break;
    case LCP_ECHO_REPLY:
      return kEchoReplyReceived;
    case LCP_DISCARD_REQUEST:
      break;
    default:
      if (block->state >= PPP_CLOSED && block->state <= PPP_UNDEFINED)
        SendReject(block, CP_CODE_REJECT, packet + 2, declared);
      break;
  }
  return kOk;
}

void PppProcessBadProtocol(PppConnectionBlock* block, uint8_t* packet, uint16_t length) {
  if (block->state == PPP_OPEN && block->lcp) SendReject(block, LCP_PROTOCOL_REJECT, packet, length);
}

}  // namespace nemora
