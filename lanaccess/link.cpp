// The PPP link on a connection block: the four port events (Open, Close,
// Up, Down) and the link's start and end, when its per-link memory is
// allocated and freed.
#include <cstring>

#include "nemora.h"

namespace nemora {

const char* PppGetStateName(int32_t state) {
  static const char* const names[] = {"REGISTER", "INIT",         "STARTING",     "CLOSED",
                                      "STOPPED",  "CLOSING",      "STOPPING",     "LCP_REQ_SENT",
                                      "LCP_ACK_RCVD", "LCP_ACK_SENT", "OPEN",      "UNDEFINED"};
  return state >= 0 && state <= PPP_UNDEFINED ? names[state] : "UNDEFINED";
}

namespace {

struct StateTrace {
  PppConnectionBlock* block;
  explicit StateTrace(PppConnectionBlock* b) : block(b) {
    PPPTrace(kTraceInfo, "PPP State entry = %s, conn index = 0x%x", PppGetStateName(block->state), block->index);
  }
  ~StateTrace() {
    PPPTrace(kTraceInfo, "PPP State exit = %s, conn index = 0x%x", PppGetStateName(block->state), block->index);
  }
};

void SendRequest(PppConnectionBlock* block) {
  if (block->lcp) LcpSendConfigReq(block, kRequestNew, nullptr, 0);
}

void SendTerminate(PppConnectionBlock* block) {
  if (block->lcp) LcpSendTerminateRequest(block);
}

template <typename T>
bool AllocateZeroed(T** out) {
  PVOID memory = nullptr;
  if (NdisAllocateMemoryWithTag(&memory, sizeof(T), kMemoryTag) != NDIS_STATUS_SUCCESS) return false;
  NdisZeroMemory(memory, sizeof(T));
  *out = static_cast<T*>(memory);
  return true;
}

}  // namespace

int PPPOpen(uint16_t port) {
  PppConnectionBlock* block = FindBlockByPort(port);
  if (!block) return kOpenNoBlock;
  PPPTrace(kTraceInfo, "PPPOpen called, conn index = 0X%x", block->index);
  StateTrace trace(block);
  switch (block->state) {
    case PPP_INIT:
    case PPP_STARTING:
      block->state = PPP_STARTING;
      break;
    case PPP_CLOSED:
      block->state = PPP_LCP_REQ_SENT;
      SendRequest(block);
      break;
    case PPP_STOPPED:
      break;
    case PPP_CLOSING:
    case PPP_STOPPING:
      block->state = PPP_STOPPING;
      break;
    case PPP_LCP_REQ_SENT:
    case PPP_LCP_ACK_RCVD:
    case PPP_LCP_ACK_SENT:
    case PPP_OPEN:
      break;
    default:
      PPPTrace(kTraceInfo, "PPPOpen:Illegal state reached");
      break;
  }
  return kOk;
}

int PPPClose(uint16_t port) {
  PppConnectionBlock* block = FindBlockByPort(port);
  if (!block) return kCloseNoBlock;
  PPPTrace(kTraceInfo, "PPPClose called, conn index = 0x%x", block->index);
  StateTrace trace(block);
  switch (block->state) {
    case PPP_INIT:
    case PPP_STARTING:
      block->state = PPP_INIT;
      break;
    case PPP_CLOSED:
    case PPP_STOPPED:
      block->state = PPP_CLOSED;
      break;
    case PPP_CLOSING:
    case PPP_STOPPING:
      block->state = PPP_CLOSING;
      break;
    case PPP_LCP_REQ_SENT:
    case PPP_LCP_ACK_RCVD:
    case PPP_LCP_ACK_SENT:
    case PPP_UNDEFINED:
      block->state = PPP_CLOSING;
      SendTerminate(block);
      break;
    case PPP_OPEN:
      if (block->lcp && block->ipcp) {
        IpcpDown(block);
        block->state = PPP_CLOSING;
        SendTerminate(block);
      }
      break;
    default:
      PPPTrace(kTraceInfo, "PPPClose:Illegal state reached");
      break;
  }
  return kOk;
}

int PPPUp(PppConnectionBlock* block, uint8_t index) {
  PPPTrace(kTraceInfo, "PPPUp for conn index = 0x%x", index);
  if (block->dataReady) return kAlreadyDataReady;
  StateTrace trace(block);
  switch (block->state) {
    case PPP_INIT:
      block->state = PPP_CLOSED;
      break;
    case PPP_STARTING:
      if (!PPPInitDataOnOpen(block, index)) break;  // stays STARTING; a later Up may try again
      block->state = PPP_LCP_REQ_SENT;
      SendRequest(block);
      break;
    default:
      break;
  }
  return kOk;
}

void PPPDown(PppConnectionBlock* block, uint8_t index) {
  StateTrace trace(block);
  switch (block->state) {
    case PPP_INIT:
    case PPP_STARTING:
      return;  // nothing was started
    case PPP_CLOSED:
    case PPP_CLOSING:
      block->state = PPP_INIT;
      break;
    case PPP_STOPPED:
    case PPP_STOPPING:
    case PPP_LCP_REQ_SENT:
    case PPP_LCP_ACK_RCVD:
    case PPP_LCP_ACK_SENT:
    case PPP_UNDEFINED:
      block->state = PPP_STARTING;
      break;
    case PPP_OPEN:
      block->state = PPP_STARTING;
      IpcpDown(block);
      break;
    default:
      break;
  }
  PPPCleanupOnDown(block);
}

void PPPTerminateLink(PppConnectionBlock* block) {
  PPPTrace(kTraceInfo, "PPPTerminateLink, conn index = 0x%x", block->index);
  StateTrace trace(block);
  IpcpDown(block);
  switch (block->state) {
    case PPP_LCP_REQ_SENT:
    case PPP_LCP_ACK_RCVD:
    case PPP_LCP_ACK_SENT:
    case PPP_UNDEFINED:
    case PPP_OPEN:
      block->state = PPP_CLOSING;
      SendTerminate(block);
      break;
    default:
      break;
  }
}

BOOLEAN PPPInitDataOnOpen(PppConnectionBlock* block, uint8_t index) {
  PPPTrace(kTraceInfo, "PPPInitDataOnOpen called, conn index = 0x%x", index);
  block->lcpId = 0;
  block->index = index;
  if (!KestrinReadPeerAddress(static_cast<uint16_t>(block->port), block->peerAddress))
    PPPTrace(kTraceInfo, "PPPInitDataOnOpen: BD address of peer not obtained");
  block->txPointer = nullptr;
  block->txLeft = 0;
  block->writeInProgress = 0;

  // The rest of the driver relies on all four once the block is data-ready,
  // so a link that cannot have them all does not start.
  bool ok = AllocateZeroed(&block->lcp) && AllocateZeroed(&block->ipcp);
  if (ok) PPPTrace(kTraceInfo, "PPPInitDataOnOpen: lcp and ipcp memory allocated");
  ok = ok && AllocateZeroed(&block->frame);
  if (ok) PPPTrace(kTraceInfo, "PPPInitDataOnOpen: frame struct memory allocated");
  ok = ok && FRMInit(block->frame) == kOk;
  ok = ok && AllocateZeroed(&block->queue) && CreateQ(block->queue);
  if (!ok) {
    PPPTrace(kTraceInfo, "PPPInitDataOnOpen: memory allocation failed, link not started");
    FreeBlockLinkMemory(block);
    return FALSE;
  }

  LcpContext& lcp = *block->lcp;
  lcp.optionFlags = ServerOption.flags;
  lcp.peerMru = lcp.localMru = lcp.requestMru = ServerOption.mru;
  lcp.requestAccm = ServerOption.accm;
  lcp.peerAccm = 0;
  block->ipcp->state = IPCP_DOWN;
  block->ipcp->storedFlags = block->ipcp->configuredFlags = 0;
  IpcpResetProto(block->ipcp);
  block->dataReady = 1;
  PPPTrace(kTraceInfo, "exit PPPDataInit");
  return TRUE;
}

void PPPCleanupOnDown(PppConnectionBlock* block) {
  PPPTrace(kTraceInfo, "PPPCleanupOnDown called, conn index = 0x%x", block->index);
  dhcp_stop(block->index);
  block->lcpId = 0;
  block->dataReady = 0;
  FreeBlockLinkMemory(block);
}

}  // namespace nemora
