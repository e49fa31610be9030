// LCP in the server role: this side's Configure-Request (ACCM and MRU
// only), the answers to the peer's requests, and the link state changes
// that received LCP packets cause.  No restart timer: a lost packet is
// made good by the peer's own retries.
#include <algorithm>
#include <cstring>

#include "cp_options.h"
#include "nemora.h"

namespace nemora {

ServerOptionRecord ServerOption = {kServerOptionFlags, kAccmAll, kMru};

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

// Whether this side takes an option: enabled in the flags and of the
// length its type has.
bool LcpOptionAcceptable(const LcpContext& lcp, const CpOptionView& option) {
  if (!(FlagForType(option.type) & lcp.optionFlags)) return false;
  switch (option.type) {
    case LCP_OPT_MRU: return option.whole.size() == 4;
    case LCP_OPT_ACCM: return option.whole.size() == 6;
    default: return true;
  }
}

// Moves every option this side does not take to the front of the area.
// Returns whether there was any, and the list length.  The list has been
// checked to walk cleanly.
bool IsLcpConfigRejected(const PppConnectionBlock* block, std::span<uint8_t> options, size_t* list) {
  CpWriter rejected(options);  // never ahead of the walk, so in place is safe
  ForEachCpOption(options, [&](const CpOptionView& option) {
    if (!LcpOptionAcceptable(*block->lcp, option)) rejected.Put(option.whole);
  });
  *list = rejected.size();
  if (rejected.size()) PPPTrace(kTraceInfo, "Config rejected: rejected length = 0x%zx", rejected.size());
  return rejected.size() != 0;
}

bool IsPppLcpConfigNakd(std::span<uint8_t> options, size_t* list) {
  bool nakd = false;
  ForEachCpOption(options, [&](const CpOptionView& option) {
    if (!nakd && option.type == LCP_OPT_MRU && Get16(option.value().data()) < kMinPeerMru) nakd = true;
  });
  if (!nakd) return false;
  // The request holds a four-byte MRU option, so the Nak fits in its place.
  const uint8_t nak[4] = {LCP_OPT_MRU, 4, static_cast<uint8_t>(kMinPeerMru >> 8), static_cast<uint8_t>(kMinPeerMru)};
  CpWriter out(options);
  out.Put(nak);
  *list = out.size();
  PPPTrace(kTraceInfo, "Config naked");
  return true;
}

void LcpUpdateOnGoodConfigReq(PppConnectionBlock* block, std::span<const uint8_t> options) {
  ForEachCpOption(options, [&](const CpOptionView& option) {
    if (option.type == LCP_OPT_MRU) {
      block->lcp->peerMru = Get16(option.value().data());
      PPPTrace(kTraceInfo, "LCP MRU = 0x%x", block->lcp->peerMru);
    } else if (option.type == LCP_OPT_ACCM) {
      block->lcp->peerAccm = Get32(option.value().data());
      PPPTrace(kTraceInfo, "LCP char map = 0x%x", block->lcp->peerAccm);
    }
  });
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
  const std::span<uint8_t> options(packet + kProtoAndHeader, Get16(packet + 4) - kCpHeader);
  size_t list = 0;
  uint8_t answer = CP_CONFIG_ACK;
  if (IsLcpConfigRejected(block, options, &list)) {
    answer = CP_CONFIG_REJECT;
  } else if (IsPppLcpConfigNakd(options, &list)) {
    answer = CP_CONFIG_NAK;
  }
  const bool good = answer == CP_CONFIG_ACK;
  auto reply = [&] {
    if (good) {
      LcpUpdateOnGoodConfigReq(block, options);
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
  if (code == CP_CONFIG_ACK && !CpAckMatchesRequest(packet, block->lcp->lastRequest)) {
    PPPDiscard(kStatBadLcp, "LCP Configure-Ack not matching the request discarded, conn index = 0x%x", block->index);
    return;
  }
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

void ProcessCodeReject(PppConnectionBlock* block, const uint8_t* packet, uint16_t declared) {
  if (declared < kCpHeader + 1) {
    PPPDiscard(kStatBadLcp, "LCP Code-Reject without a rejected code discarded, conn index = 0x%x", block->index);
    return;
  }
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
  const std::span<uint8_t> options(request + kProtoAndHeader, stored);
  // Each Nak option gives its value to the first stored option of the same
  // type and length; the list was checked to walk cleanly.
  ForEachCpOption({nak, nakLength}, [&](const CpOptionView& suggested) {
    size_t at = 0;
    bool done = false;
    ForEachCpOption(options, [&](const CpOptionView& mine) {
      if (!done && mine.type == suggested.type && mine.whole.size() == suggested.whole.size()) {
        std::memcpy(options.data() + at + 2, suggested.value().data(), suggested.value().size());
        done = true;
      }
      at += mine.whole.size();
    });
  });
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
  if (!block->lcp) return kBadLcpLength;
  if (length < kProtoAndHeader) {
    PPPDiscard(kStatBadLcp, "LCP packet discarded: %u bytes, conn index = 0x%x", length, block->index);
    return kBadLcpLength;
  }
  const uint16_t declared = Get16(packet + 4);
  // The packet must fit in what arrived, after the protocol field.
  if (declared < kCpHeader || declared + 2u > length) {
    PPPDiscard(kStatBadLcp, "LCP packet discarded: length 0x%x in %u bytes, conn index = 0x%x", declared, length,
               block->index);
    return kBadLcpLength;
  }
  const uint8_t code = packet[2];
  if (code >= CP_CONFIG_REQUEST && code <= CP_CONFIG_REJECT &&
      !CpOptionsWellFormed({packet + kProtoAndHeader, declared - kCpHeader})) {
    PPPDiscard(kStatBadLcp, "LCP packet discarded: options overrun, conn index = 0x%x", block->index);
    return kBadLcpLength;
  }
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
      ProcessCodeReject(block, packet, declared);
      break;
    case LCP_PROTOCOL_REJECT:
      // We send only LCP, IPCP and IP: a peer refusing IPCP cannot be
      // given an address, so IPCP stops.  No reject goes back.
      if (block->state == PPP_OPEN && declared >= kCpHeader + 2 && Get16(packet + 6) == kProtoIpcp) IpcpDown(block);
      break;
    case LCP_ECHO_REQUEST:
      if (declared < kCpHeader + 4) {
        PPPDiscard(kStatBadLcp, "LCP Echo-Request without a magic number discarded, conn index = 0x%x", block->index);
        return kBadLcpLength;
      }
      if (block->state == PPP_OPEN) {
        // The data after the magic number is the peer's own; what does not
        // fit its MRU is cut.
        const uint16_t reply = std::min<uint16_t>(declared, block->lcp->peerMru);
        packet[2] = LCP_ECHO_REPLY;
        Put16(packet + 4, reply);
        PPPTrace(kTraceInfo, "LcpSendEchoReply on index = 0x%x", block->index);
        SendLcp(block, packet, reply + 2u);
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
