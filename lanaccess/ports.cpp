// The eight connection blocks and their RFCOMM server ports: start-up,
// ports made and removed as the stack reports the radio and the service,
// the handlers the timer runs for each ring entry, and shut-down.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {

PppConnectionBlock pppConnectionArray[kMaxConnections];

namespace {

void ResetBlock(PppConnectionBlock& block) {
  std::memset(&block, 0, sizeof block);
  block.state = PPP_INIT;
  block.port = kNoPort;
  block.index = static_cast<uint8_t>(&block - pppConnectionArray);
}

void FreeLinkMemory(PppConnectionBlock& block) {
  if (block.frame) {
    FRMShutdown(block.frame);
    NdisFreeMemory(block.frame, sizeof(FrameContext), 0);
  }
  if (block.queue) {
    DestroyQ(block.queue);
    NdisFreeMemory(block.queue, sizeof(SendQueue), 0);
  }
  if (block.lcp) NdisFreeMemory(block.lcp, sizeof(LcpContext), 0);
  if (block.ipcp) NdisFreeMemory(block.ipcp, sizeof(IpcpContext), 0);
  block.frame = nullptr;
  block.queue = nullptr;
  block.lcp = nullptr;
  block.ipcp = nullptr;
}

// Event mask and callbacks for a new server port.
void SetUpPort(PppConnectionBlock& block, uint16_t port) {
  PPPTrace(kTraceInfo, "An RFCOMM server conn created succesfully, handle=0x%x", port);
  block.port = port;
  KestrinSetEventMask(port, kPortEventMask);
  KestrinSetPortCallbacks(port, PPPEventProc, PPPDataProc);
}

void GiveUpPort(PppConnectionBlock& block) {
  const auto port = static_cast<uint16_t>(block.port);
  block.port = kNoPort;
  KestrinSetPortCallbacks(port, nullptr, nullptr);
  RemoveServerRfcommConnection(port);
}

int PortsInUse() {
  return static_cast<int>(std::count_if(std::begin(pppConnectionArray), std::end(pppConnectionArray),
                                        [](const PppConnectionBlock& b) { return b.port != kNoPort; }));
}

}  // namespace

PppConnectionBlock* FindBlockByPort(uint16_t port) {
  for (auto& block : pppConnectionArray)
    if (block.port != kNoPort && static_cast<uint16_t>(block.port) == port) return &block;
  return nullptr;
}

BOOLEAN PPPInit(NDIS_HANDLE adapterHandle) {
  NemoraAdapter* adapter = CurrentAdapter();
  ServerOption = {kServerOptionFlags, kAccmAll, kMru};
  for (auto& block : pppConnectionArray) ResetBlock(block);
  PPPTrace(kTraceInfo, "Initialized PPP connection blocks");
  dhcp_init(adapterHandle);
  PPPTrace(kTraceInfo, "DHCP initialized");

  ServiceParamsRecord& service = adapter->ServiceParams;
  service.maxConnections = 0;
  service.requestByte = 0;
  std::memset(service.serviceName, 0, sizeof service.serviceName);
  std::memcpy(service.serviceName, kServiceName, sizeof kServiceName);
  service.deviceUp = service.serviceUp = 0;
  std::memcpy(service.serviceUuid, kServiceUuid.data(), 16);
  PPPTrace(kTraceInfo, "Service configuration parameters init-d: max connection = 0x%x", service.maxConnections);

  uint8_t current = 0;
  if (!KestrinRegisterDeviceStatus(DeviceStatusCallback, &current)) return FALSE;
  if (current == 0) return TRUE;

  service.deviceUp = service.serviceUp = 1;
  service.maxConnections = std::min<int>(current, kMaxConnections);
  PPPTrace(kTraceInfo, "Device and service were already up: max connection = 0x%x", service.maxConnections);
  for (int i = 0; i < service.maxConnections; ++i) {
    uint16_t port;
    if (!CreateServerRfcommConnection(&port)) continue;
    auto free = std::find_if(std::begin(pppConnectionArray), std::end(pppConnectionArray),
                             [](const PppConnectionBlock& b) { return b.port == kNoPort && !b.dataReady; });
    if (free == std::end(pppConnectionArray)) {
      PPPTrace(kTraceInfo, "All connections are used");
      RemoveServerRfcommConnection(port);
      continue;
    }
    SetUpPort(*free, port);
  }
  return TRUE;
}

BOOLEAN CreateServerRfcommConnection(uint16_t* port) {
  const ServiceParamsRecord& service = CurrentAdapter()->ServiceParams;
  if (!service.deviceUp || !service.serviceUp || service.maxConnections == 0) {
    PPPTrace(kTraceInfo, "Either service is not started or device is down");
    return FALSE;
  }
  kestrin::CreateServerRequest request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.serviceUuid, service.serviceUuid, 16);
  std::memcpy(request.serviceName, service.serviceName, sizeof request.serviceName);
  request.requestByte = service.requestByte;
  request.serverMode = kCreateServerMode;
  request.maxFrameSize = kCreateMaxFrame;
  std::memset(request.peer, 0xFF, sizeof request.peer);
  request.mgmtCallback = reinterpret_cast<uintptr_t>(&BTPortMgmtCallback);
  return KestrinCreateServerPort(request, port);
}

void RemoveServerRfcommConnection(uint16_t port) {
  const ServiceParamsRecord& service = CurrentAdapter()->ServiceParams;
  if (service.deviceUp || service.serviceUp) KestrinRemovePort(port);
}

void NdisDeviceStatusCallback(uint8_t m) {
  NemoraAdapter* adapter = CurrentAdapter();
  ServiceParamsRecord& service = adapter->ServiceParams;
  if (m != 0) {
    SetStartDebugTrace(1);
    service.deviceUp = service.serviceUp = 1;
    PPPTrace(kTraceInfo, "device and service are up or config changed: max connection = 0x%x", m);
    int create = 0, remove = 0;
    if (m >= service.maxConnections) {
      create = m - service.maxConnections;
      PPPTrace(kTraceInfo, "Connections to be created - %d", create);
    } else {
      remove = service.maxConnections - m;
      PPPTrace(kTraceInfo, "Connections to be Removed - %d", remove);
    }
    service.maxConnections = std::min<int>(m, kMaxConnections);
    int created = 0;
    for (int i = 0; i < kMaxConnections && created < create; ++i) {
      PppConnectionBlock& block = pppConnectionArray[i];
      if (block.port != kNoPort) continue;
      uint16_t port;
      if (CreateServerRfcommConnection(&port)) {
        SetUpPort(block, port);
        PPPTrace(kTraceInfo, "A connection block is attached with RFCOMM, index = %d\n", i);
        ++created;
      } else {
        PPPTrace(kTraceInfo, "An RFCOMM server conn creation failed");
      }
    }
    int removed = 0;
    for (int i = 0; i < kMaxConnections && removed < remove; ++i) {
      PppConnectionBlock& block = pppConnectionArray[i];
      if (block.port == kNoPort || block.connected) continue;
      PPPTrace(kTraceInfo, "An RFCOMM connection is removed on index %d\n", i);
      GiveUpPort(block);
      ++removed;
    }
    NdisMIndicateStatus(adapter->MiniportAdapterHandle, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
    NdisMIndicateStatusComplete(adapter->MiniportAdapterHandle);
    return;
  }

  NdisMIndicateStatus(adapter->MiniportAdapterHandle, NDIS_STATUS_MEDIA_DISCONNECT, nullptr, 0);
  NdisMIndicateStatusComplete(adapter->MiniportAdapterHandle);
  service.maxConnections = 0;
  for (auto& block : pppConnectionArray) {
    if (block.port == kNoPort) continue;
    const auto port = static_cast<uint16_t>(block.port);
    if (block.dataReady) PPPDown(&block, block.index);
    PPPClose(port);
    block.connected = 0;
    GiveUpPort(block);
  }
  service.deviceUp = service.serviceUp = 0;
  PPPTrace(kTraceInfo, "Device down/Service stopped");
}

void NdisBTPortMgmtCallback(uint32_t result, uint16_t port) {
  PPPTrace(kTraceInfo, "Received Mgmnt callback for port = 0x%x and event = 0x%x", port, result);
  PppConnectionBlock* block = FindBlockByPort(port);
  if (!block) return;
  if (result == kestrin::kPortConnected) {
    block->connected = 1;
    PPPOpen(port);
    return;
  }
  if (block->dataReady) PPPDown(block, block->index);
  PPPClose(port);
  block->connected = 0;
  // A port that a lowered maximum left in place while it was busy goes now.
  if (PortsInUse() > CurrentAdapter()->ServiceParams.maxConnections) GiveUpPort(*block);
}

void NdisPPPEventProc(uint32_t events, uint16_t port) {
  PPPTrace(kTraceData, "Received event port = 0x%x and event = 0x%x", port, events);
  PppConnectionBlock* block = FindBlockByPort(port);
  if (!block) return;
  const auto index = static_cast<uint8_t>(block - pppConnectionArray);
  PPPTrace(kTraceData, "Received event for conn index = 0x%x", index);
  if (events & kestrin::kEventModemStatus) {
    uint8_t status;
    if (!KestrinReadModemStatus(port, &status)) return;
    if (status & kestrin::kModemDtrDsr) {
      PPPTrace(kTraceInfo, "PORT_DTRDSR_ON for conn index = 0x%x", index);
      PPPUp(block, index);
    } else {
      PPPTrace(kTraceInfo, "PORT_DTRDSR_OFF for conn index = 0x%x", index);
      PPPDown(block, index);
    }
  } else if (events & kestrin::kEventTxRoomAny) {
    PPPTransmitRoom(block);
  }
}

void NdisPPPDataProc(uint16_t port, const uint8_t* data, uint16_t length) {
  PppConnectionBlock* block = FindBlockByPort(port);
  if (!block || !block->dataReady) return;
  PPPTrace(kTraceData, "Data proc called for conn index = 0x%x", block->index);
  PPPNotifyBytesRxed(block, data, length);
}

void PPPShutDown() {
  PPPTrace(kTraceInfo, "PPPShutDown called");
  KestrinDeregisterDeviceStatus();
  for (auto& block : pppConnectionArray) {
    if (block.port != kNoPort) GiveUpPort(block);
    FreeLinkMemory(block);
    ResetBlock(block);
  }
  dhcp_exit();
}

// Used by the link's clean-up (link.cpp).
void FreeBlockLinkMemory(PppConnectionBlock* block) { FreeLinkMemory(*block); }

}  // namespace nemora
