// The LAN access driver's records, globals and the routines its protocol
// steps call in one another.  Each group below is owned by the file named
// in its heading.
#pragma once

#include <ndis.h>

#include <span>

#include <kestrin/kestrin_api.h>

#include "constants.h"

namespace nemora {

#pragma pack(push, 1)
// The options this side offers and accepts.
struct ServerOptionRecord {
  uint8_t flags;
  uint32_t accm;
  uint16_t mru;
};
#pragma pack(pop)

struct ServiceParamsRecord {
  int32_t maxConnections;
  uint8_t requestByte;
  char serviceName[kestrin::kServiceNameSize];
  uint8_t deviceUp;
  uint8_t serviceUp;
  uint8_t serviceUuid[16];
};

struct DataSlot {
  uint16_t port;
  uint8_t data[kDataSlotBytes];
};

struct EventSlot {
  uint32_t type;
  uint16_t port;
  uint8_t data[kEventSlotBytes];
};

struct DataRingRecord {
  DataSlot* slots;  // arena of kDataSlots
  uint16_t length[kDataSlots];
  LONG count;  // slots reserved; changed under the lock, read without it
  int write;
  int read;
};

struct EventRingRecord {
  EventSlot* slots;  // arena of kEventSlots
  uint16_t length[kEventSlots];
  LONG count;  // slots reserved; changed under the lock, read without it
  int write;
  int read;
};

struct NemoraAdapter {
  NDIS_HANDLE MiniportAdapterHandle;
  ServiceParamsRecord ServiceParams;
  uint32_t tickCount;
  uint8_t currentMac[6];
  uint8_t peerMac[6];
  NDIS_MINIPORT_TIMER timer;
  DataRingRecord DataRing;
  EventRingRecord EventRing;
  KSPIN_LOCK lock;
  PWORK_QUEUE_ITEM writeWorkItem;
  uint8_t sendPathFlag;
  LIST_ENTRY link;
};

struct LcpContext {
  uint8_t lastTermId;
  uint16_t peerMru;
  uint16_t localMru;
  uint16_t requestMru;
  uint8_t lastRequest[32];  // protocol, code, identifier, length, options
  uint32_t requestAccm;
  uint32_t peerAccm;
  uint16_t optionFlags;
};

struct IpcpContext {
  int32_t state;
  int32_t dhcpStatus;
  uint8_t storedFlags;
  uint8_t configuredFlags;
  uint8_t peerIp[4];   // network order
  uint8_t peerDns[4];  // network order
  uint16_t termId;
  uint8_t lastRequest[16];  // protocol, code, identifier, length, options
};

struct FrameContext {
  uint8_t complete;
  uint8_t* frame;  // kFrameBufferSize bytes
  uint16_t length;
  uint8_t escape;
  uint8_t hunt;  // dropping the rest of an over-long frame, up to its closing flag
  uint16_t put;
  uint16_t get;
  uint16_t size;
  uint16_t count;
  uint8_t ring[kReceiveRingSize];
};

struct QueueSlot {
  uint8_t data[kMaxStuffedFrame];
  uint16_t length;
};

struct SendQueue {
  QueueSlot* arena;  // kQueueSlots
  int32_t head;
  int32_t tail;
};

struct PppConnectionBlock {
  int32_t state;
  uint8_t lcpId;
  uint8_t peerAddress[6];
  uint8_t index;
  LcpContext* lcp;
  IpcpContext* ipcp;
  int32_t port;
  uint8_t dataReady;
  uint8_t connected;
  FrameContext* frame;
  SendQueue* queue;
  uint8_t txBuffer[kMaxStuffedFrame];
  uint8_t* txPointer;
  uint16_t txLeft;
  uint8_t writeInProgress;
};

struct NemoraGlobalsRecord {
  LIST_ENTRY adapterList;
  NDIS_HANDLE wrapperHandle;
  NemoraAdapter* current;
};

typedef void (*DhcpCallback)(uint32_t address, uint32_t dns, void* context);

// One link's DHCP exchange and lease.
struct DhcpClient {
  uint8_t state;
  uint16_t seconds;
  uint8_t hardwareAddress[6];
  char hostName[kDhcpHostNameSize];
  DhcpCallback callback;
  void* context;
  uint32_t offered;  // the address offered, then leased
  uint32_t server;
  uint32_t relay;
  uint32_t xid;
  uint32_t subnetMask;
  uint32_t serverId;
  uint32_t dns;
  NDIS_MINIPORT_TIMER timer;
  uint8_t retries;
  uint8_t link;  // the connection block's index
  uint32_t exchanges;
  // From the last ACK, in seconds: lease time, T1 and T2.
  uint32_t lease;
  uint32_t t1;
  uint32_t t2;
  // Seconds still to wait once the armed timer fires (waits longer than
  // one timer can hold are chained), and seconds left in this phase: to T2
  // while renewing, to the lease's end while rebinding.
  uint32_t waitLeft;
  uint32_t phaseLeft;
};

// What one DHCP answer carried in its options.
struct DhcpAnswer {
  uint8_t type;
  uint32_t subnetMask, serverId, dns;
  uint32_t lease, t1, t2;  // 0: not given
};

// ---- adapter.cpp -------------------------------------------------------------
extern NemoraGlobalsRecord NemoraGlobals;
extern uint8_t IsWin98Flag;
extern uint32_t stats[kStatCount];
NDIS_STATUS NemoraInitialize(PNDIS_STATUS OpenErrorStatus, PUINT SelectedMediumIndex, PNDIS_MEDIUM MediumArray,
                             UINT MediumArraySize, NDIS_HANDLE MiniportAdapterHandle,
                             NDIS_HANDLE WrapperConfigurationContext);
void NemoraHalt(NDIS_HANDLE context);
NDIS_STATUS NemoraReset(PBOOLEAN addressingReset, NDIS_HANDLE context);
BOOLEAN NemoraCheckForHang(NDIS_HANDLE context);
NDIS_STATUS NemoraTransferData(PNDIS_PACKET packet, PUINT transferred, NDIS_HANDLE context,
                               NDIS_HANDLE receiveContext, UINT offset, UINT toTransfer);
void NemoraIndicateReceive(NemoraAdapter* adapter, const uint8_t* header, const uint8_t* data, UINT size);
void NemoraResetVariables(NemoraAdapter* adapter);
void NemoraWaitForWorkItems(NemoraAdapter* adapter);

// ---- information.cpp ---------------------------------------------------------
NDIS_STATUS NemoraQueryInformation(NDIS_HANDLE context, NDIS_OID oid, PVOID buffer, ULONG length, PULONG written,
                                   PULONG needed);
NDIS_STATUS NemoraSetInformation(NDIS_HANDLE context, NDIS_OID oid, PVOID buffer, ULONG length, PULONG read,
                                 PULONG needed);
BOOLEAN StartService();
void StopService();

// ---- send.cpp ----------------------------------------------------------------
NDIS_STATUS NemoraSend(NDIS_HANDLE context, PNDIS_PACKET packet, UINT flags);

// ---- trace.cpp ---------------------------------------------------------------
extern uint32_t dwTraceMask;
extern uint8_t bStartDebugTrace;
void PPPTrace(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PPPDataTrace(uint32_t level, const uint8_t* data, size_t length);
void SetStartDebugTrace(uint8_t on);
// Counts a malformed packet in `stats` and traces why it was discarded.
void PPPDiscard(StatIndex counter, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- kestrin.cpp -------------------------------------------------------------
extern uint8_t KestrinFound;
BOOLEAN FindKestrin();
BOOLEAN FindKestrin2000();
void ReleaseKestrin();
BOOLEAN KestrinRequest(uint32_t code, const void* in, ULONG inLength, void* out, ULONG outLength, ULONG* returned);
BOOLEAN KestrinReadLocalDevice(uint8_t address[6]);
BOOLEAN KestrinSetPortCallbacks(uint16_t port, kestrin::PortEventCallback events, kestrin::DataCallback data);
BOOLEAN KestrinSetEventMask(uint16_t port, uint32_t mask);
BOOLEAN KestrinReadModemStatus(uint16_t port, uint8_t* status);
BOOLEAN KestrinWrite(uint16_t port, const uint8_t* data, uint32_t length, uint16_t* accepted);
BOOLEAN KestrinCreateServerPort(const kestrin::CreateServerRequest& request, uint16_t* port);
BOOLEAN KestrinRemovePort(uint16_t port);
BOOLEAN KestrinRegisterDeviceStatus(kestrin::DeviceStatusCallback callback, uint8_t* maxConnections);
BOOLEAN KestrinDeregisterDeviceStatus();
BOOLEAN KestrinReadPeerAddress(uint16_t port, uint8_t address[6]);

// ---- rings.cpp ---------------------------------------------------------------
extern "C" uint32_t PPPDataProc(uint16_t port, uint8_t* data, uint16_t length);
extern "C" uint32_t PPPEventProc(uint32_t events, uint16_t port);
extern "C" uint32_t BTPortMgmtCallback(uint32_t result, uint16_t port);
extern "C" uint32_t DeviceStatusCallback(uint8_t maxConnections);
int NemoraSubmitData(NemoraAdapter* adapter, uint16_t port, const uint8_t* data, uint16_t length);
int NemoraSubmitEvent(NemoraAdapter* adapter, uint16_t port, uint32_t type, const void* data, uint16_t length);
void NemoraTimeoutHandler(PVOID, PVOID context, PVOID, PVOID);

// ---- ports.cpp ---------------------------------------------------------------
extern PppConnectionBlock pppConnectionArray[kMaxConnections];
BOOLEAN PPPInit(NDIS_HANDLE adapterHandle);
void PPPShutDown();
BOOLEAN CreateServerRfcommConnection(uint16_t* port);
void RemoveServerRfcommConnection(uint16_t port);
void NdisDeviceStatusCallback(uint8_t maxConnections);
void NdisBTPortMgmtCallback(uint32_t result, uint16_t port);
void NdisPPPEventProc(uint32_t events, uint16_t port);
void NdisPPPDataProc(uint16_t port, const uint8_t* data, uint16_t length);
PppConnectionBlock* FindBlockByPort(uint16_t port);

// ---- fcs.cpp -----------------------------------------------------------------
extern const std::array<uint16_t, 256> fcstab;
uint16_t CalFCS(const uint8_t* data, size_t n);
// The FCS register carried over n more bytes (not complemented): eight
// bytes at a time by tables, and on x86-64 by carry-less multiplication.
uint16_t FcsUpdateSlices(uint16_t fcs, const uint8_t* data, size_t n);
#ifdef __x86_64__
uint16_t FcsUpdateClmul(uint16_t fcs, const uint8_t* data, size_t n);
#endif
bool CheckFrameFCS(const uint8_t* frame, size_t n);

// ---- framing_scan.cpp ----------------------------------------------------------
// One way of doing framing's byte-level work.  `stuff` writes the stuffed
// form of n bytes and returns its length; `out` has room for 2n bytes.
// `deframeRun` appends received bytes up to the next flag (dropping escapes
// and unescaping the bytes after them) while the frame buffer has room, and
// returns how many it consumed; it may stop anywhere, the deframer's byte
// loop takes the rest.  It is called only outside an escape and a hunt.
// `fcs` carries the FCS register over n bytes.
struct FramingPath {
  const char* name;
  uint16_t (*fcs)(uint16_t fcs, const uint8_t* data, size_t n);
  size_t (*stuff)(uint8_t* out, const uint8_t* in, size_t n, uint32_t accm);
  size_t (*deframeRun)(FrameContext* frame, const uint8_t* data, size_t n);
};
// The paths this CPU runs, fastest first; the last is the plain byte loop.
std::span<const FramingPath> FramingPaths();
const FramingPath& ActiveFramingPath();

// ---- framing.cpp ---------------------------------------------------------------
extern uint32_t lap_stats[1];
void do_stuffing(uint8_t* out, const uint8_t* in, size_t n, size_t* outLength, uint32_t accm);
int frm_send(uint8_t index, const uint8_t* packet, uint16_t length, uint32_t accm);
int FRMInit(FrameContext* frame);
void FRMShutdown(FrameContext* frame);
int FRMWriteRawData(FrameContext* frame, const uint8_t* data, size_t n);
int FRMGetNextFrame(FrameContext* frame, uint16_t* n);
int FRMProcessFrameBuffer(FrameContext* frame);
int FRMProcessFrameBuffer(FrameContext* frame, const FramingPath& path);
void DiscardPacket(FrameContext* frame);

// ---- send_queue.cpp ------------------------------------------------------------
BOOLEAN CreateQ(SendQueue* queue);
void DestroyQ(SendQueue* queue);
BOOLEAN IsQFull(const SendQueue* queue);
BOOLEAN IsQEmpty(const SendQueue* queue);
BOOLEAN PutInQ(SendQueue* queue, const uint8_t* frame, uint16_t length);
const uint8_t* GetFromQ(SendQueue* queue, uint16_t* length);

// ---- write.cpp ---------------------------------------------------------------
typedef BOOLEAN (*StartRoutine)(const uint8_t* frame, uint16_t length, PppConnectionBlock* block);
int PPPSend(uint8_t index, const uint8_t* frame, uint16_t length);
BOOLEAN StartOrQFrame(SendQueue* queue, const uint8_t* frame, uint16_t length, uint16_t bytesLeft,
                      PppConnectionBlock* block, StartRoutine start);
// Moves the next queued frame into the transmit buffer and claims it.
BOOLEAN GetQNextFrame(PppConnectionBlock* block);
BOOLEAN PPPStartWrite(const uint8_t* frame, uint16_t length, PppConnectionBlock* block);
int PPPKestrinWrite(PppConnectionBlock* block);
// Ends the frame in the transmit buffer and writes the queued ones in turn.
void PPPCompleteSend(PppConnectionBlock* block);
void PPPTransmitRoom(PppConnectionBlock* block);
void PPPWriteDispatch(PVOID block);

// ---- receive.cpp ---------------------------------------------------------------
int PPPNotifyBytesRxed(PppConnectionBlock* block, const uint8_t* data, uint16_t length);
void ProcessLNMPacket(PppConnectionBlock* block, uint8_t* packet, uint16_t length);

// Every path for bytes from outside, each callable on its own with a buffer
// and the connection block it needs (a block set up by PPPInitDataOnOpen
// is enough: without an adapter or a stack, what would be sent is dropped).
// What is malformed is discarded, counted in `stats` and traced.
//   A chunk from a peer's port: deframed and dispatched.
int ReceivePeerBytes(PppConnectionBlock* block, std::span<const uint8_t> bytes);
//   One PPP packet, protocol field first: LCP, IPCP, IP or another protocol.
void ReceivePppPacket(PppConnectionBlock* block, std::span<const uint8_t> packet);
//   An Ethernet frame the local stack sends (ARP, IGMP, IP, DHCP answers); send.cpp.
void ReceiveLanFrame(std::span<const uint8_t> frame);
//   A DHCP server's answer, as an IP datagram; dhcp_client.cpp.
void ReceiveDhcpAnswer(std::span<const uint8_t> datagram);

// ---- link.cpp ----------------------------------------------------------------
const char* PppGetStateName(int32_t state);
int PPPOpen(uint16_t port);
int PPPClose(uint16_t port);
int PPPUp(PppConnectionBlock* block, uint8_t index);
void PPPDown(PppConnectionBlock* block, uint8_t index);
BOOLEAN PPPInitDataOnOpen(PppConnectionBlock* block, uint8_t index);
void PPPCleanupOnDown(PppConnectionBlock* block);
// Takes IPCP down and closes LCP with a Terminate-Request, as a port close
// would, when the link can no longer carry the peer's traffic.
void PPPTerminateLink(PppConnectionBlock* block);
void FreeBlockLinkMemory(PppConnectionBlock* block);  // ports.cpp

// ---- lcp.cpp -----------------------------------------------------------------
extern ServerOptionRecord ServerOption;
void LcpSendConfigReq(PppConnectionBlock* block, int kind, const uint8_t* nak, uint16_t nakLength);
void LcpSendTerminateRequest(PppConnectionBlock* block);
int ProcessLCPPacket(PppConnectionBlock* block, uint8_t* packet, uint16_t length);
void PppProcessBadProtocol(PppConnectionBlock* block, uint8_t* packet, uint16_t length);

// ---- ipcp.cpp ----------------------------------------------------------------
const char* IpcpGetStateName(int32_t state);
void IpcpUp(PppConnectionBlock* block);
void IpcpDown(PppConnectionBlock* block);
void IpcpResetProto(IpcpContext* ipcp);
int ProcessIPCPPacket(PppConnectionBlock* block, uint8_t* packet, uint16_t length);
void DHCP_Callback(uint32_t address, uint32_t dns, void* context);

// ---- ip_forward.cpp ------------------------------------------------------------
void ProcessIPPacket(PppConnectionBlock* block, const uint8_t* packet, uint16_t n);
void PPPIpSend(uint8_t* frame, size_t n);
int IPSend(PppConnectionBlock* block, uint8_t* buffer, uint16_t length);
BOOLEAN PPP_ip_connected(const uint8_t address[4]);
// The first link whose peer has this address; none for 0.0.0.0.
PppConnectionBlock* PPPFindByIp(const uint8_t address[4]);

// ---- dhcp_client.cpp -----------------------------------------------------------
// One client per connection block, by index.
extern DhcpClient dhcp[kMaxConnections];
void dhcp_init(NDIS_HANDLE adapterHandle);
void dhcp_exit();
uint8_t get_dhcp_state(uint8_t link);
void dhcp_start(uint8_t link, const uint8_t hardwareAddress[6], const char* hostName, void* context,
                DhcpCallback callback);
// Ends the link's exchange; a lease the link holds is released.
void dhcp_stop(uint8_t link);
void dhcp_process_frame(const uint8_t* packet, size_t length);
// Walks an answer's options; returns the message type (0 when an option's
// length is wrong or runs past the end).
uint8_t dhcp_process_options(DhcpAnswer* answer, const uint8_t* options, size_t n);
uint16_t calc_ip_checksum(const uint8_t* header, size_t n);
uint16_t calc_udp_checksum(uint8_t* udp, size_t n, const uint8_t source[4], const uint8_t destination[4]);

// ---- byte helpers ----------------------------------------------------------------
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline NemoraAdapter* CurrentAdapter() { return NemoraGlobals.current; }

}  // namespace nemora

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
