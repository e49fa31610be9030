// Every constant of the LAN access driver, once: sizes, status codes, PPP,
// LCP, IPCP and DHCP numbers, addresses and the supported OID list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nemora {

// ---- Adapter ---------------------------------------------------------------
inline constexpr size_t kMaxFrame = 1514;  // largest Ethernet frame
inline constexpr size_t kEthHeader = 14;
inline constexpr size_t kMinIndicatedBody = 50;  // 64-byte minimum frame less the header
inline constexpr uint32_t kLookahead = 1500;
inline constexpr uint32_t kLinkSpeed = 100000;  // in units of 100 bit/s: 10 Mbit/s
inline constexpr uint32_t kMaxMulticastList = 32;
inline constexpr uint16_t kDriverVersion = 1;
inline constexpr uint32_t kMacOptions = 0xF;
inline constexpr uint32_t kRefusedFilterBits = 0xF054;
inline constexpr char kVendorDescription[] = "Bluetooth PAN Driver";
inline constexpr std::array<uint8_t, 6> kPeerMac{0x06, 0x06, 0x06, 0x06, 0x06, 0x06};
inline constexpr std::array<uint8_t, 6> kDefaultMac{0x00, 0x80, 0xBD, 0x08, 0x08, 0x08};
inline constexpr uint32_t kTimerPeriodMs = 10;
inline constexpr uint32_t kWorkItemWaitMs = 100;
inline constexpr int kWorkItemWaitTries = 10;
inline constexpr uint32_t kMemoryTag = 0x726D654E;  // "Nemr"
inline constexpr uint32_t kWorkItemTag = 0x206D6457;  // "Wdm "

inline constexpr uint32_t OID_NEMORA_START_SERVICE = 0xFF000016;
inline constexpr uint32_t OID_NEMORA_STOP_SERVICE = 0xFF000017;
inline constexpr uint32_t OID_NEMORA_PRIVATE_3 = 0xFF000018;

// The supported list, in the order the adapter reports it.
inline constexpr std::array<uint32_t, 52> kSupportedOids{
    0x00010101, 0x00010102, 0x00010103, 0x00010104, 0x00010105, 0x00010106, 0x00010107, 0x00010108,
    0x00010109, 0x0001010A, 0x0001010B, 0x0001010C, 0x0001010D, 0x0001010E, 0x0001010F, 0x00010110,
    0x00010111, 0x00010112, 0x00010113, 0x00010114, 0x00010115, 0x00010117, 0x00020101, 0x00020102,
    0x00020103, 0x00020104, 0x00020105, 0x0002020D, 0x0002020E, 0x01010101, 0x01010102, 0x01010103,
    0x01010104, 0x01020101, 0x01020102, 0x01020103, 0x01020201, 0x01020202, 0x01020203, 0x01020204,
    0x01020205, 0x01020206, 0x01020207, 0xFD010100, 0xFD010101, 0xFD010102, 0xFD010103, 0xFD010104,
    0xFD010106, 0xFF000016, 0xFF000017, 0xFF000018};

// Counters of `stats`, by index.
// The first six count what the local stack sends; the rest count what was
// discarded as malformed, by where it came in.
enum StatIndex {
  kStatFrames,
  kStatBytes,
  kStatArps,
  kStatSelfArps,
  kStatArpReplies,
  kStatIgmpDrops,
  kStatFramingErrors,   // bad FCS, over-long, too short, aborted
  kStatRingOverflows,   // chunks the receive ring had no room for
  kStatBadLcp,
  kStatBadIpcp,
  kStatBadIp,           // from a peer
  kStatBadLanFrames,    // from the local stack: truncated ARP or IP
  kStatBadDhcp,
  kStatStackDataDrops,  // chunks from the stack the data ring had no room for
  kStatCount
};

// ---- Trace -----------------------------------------------------------------
inline constexpr uint32_t kTraceInfo = 1;  // protocol events
inline constexpr uint32_t kTraceData = 2;  // byte dumps and per-chunk lines
inline constexpr uint32_t kTraceDefaultMask = kTraceInfo;
inline constexpr size_t kTraceLineSize = 256;
inline constexpr size_t kDataTraceBytesPerLine = 20;

// ---- Ports and rings -------------------------------------------------------
inline constexpr int kMaxConnections = 8;
inline constexpr int kNoPort = -1;
inline constexpr int kDataSlots = 100;
inline constexpr size_t kDataSlotBytes = 1500;
inline constexpr int kEventSlots = 50;
inline constexpr size_t kEventSlotBytes = 100;
inline constexpr uint32_t kPortEventMask = 0x24814;
inline constexpr char kServiceName[] = "Network Access";
// 00001102-0000-1000-8000-00805F9B34FB, big-endian.
inline constexpr std::array<uint8_t, 16> kServiceUuid{0x00, 0x00, 0x11, 0x02, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};
inline constexpr uint8_t kCreateServerMode = 1;
inline constexpr uint16_t kCreateMaxFrame = 660;

enum EventType : uint32_t { kEventPort = 0, kEventPortMgmt = 1, kEventDeviceStatus = 2 };

// ---- Status codes ----------------------------------------------------------
inline constexpr int kOk = 0;
inline constexpr int kRingFull = 1;
inline constexpr int kFrameTooLong = 2;
inline constexpr int kNoCompleteFrame = 3;
inline constexpr int kFrameEndsInEscape = 4;
inline constexpr int kFrameTooShort = 5;
inline constexpr int kBadFcs = 6;
inline constexpr int kFramingNoMemory = 7;
inline constexpr int kBadLcpLength = 9;
inline constexpr int kEchoReplyReceived = 10;
inline constexpr int kChunkTooLong = 11;  // ring slot limit
inline constexpr int kBadIpcpLength = 11;
inline constexpr int kNoQueueOrWorkItem = 12;
inline constexpr int kNullIpBuffer = 13;
inline constexpr int kAlreadyDataReady = 14;
inline constexpr int kReceiveRingOverflow = 15;
inline constexpr int kOpenNoBlock = 17;
inline constexpr int kCloseNoBlock = 18;
inline constexpr int kPortNoRoom = 19;
inline constexpr int kWriteFailed = 20;

// ---- Framing ---------------------------------------------------------------
inline constexpr uint8_t kFlag = 0x7E;
inline constexpr uint8_t kEscape = 0x7D;
inline constexpr uint8_t kEscapeXor = 0x20;
inline constexpr uint16_t kFcsInit = 0xFFFF;
inline constexpr uint16_t kFcsGood = 0xF0B8;
inline constexpr uint32_t kAccmAll = 0xFFFFFFFF;
inline constexpr uint16_t kMru = 1600;
inline constexpr uint16_t kMinPeerMru = 30;
// Address, control, protocol, 1600 information bytes and the FCS.
inline constexpr size_t kFrameBufferSize = 1606;
inline constexpr size_t kReceiveRingSize = 3212;
inline constexpr int kQueueSlots = 15;
// The largest packet given to frm_send: the protocol field and an MRU of
// information.  Stuffing can double every byte of it and of the FCS, and
// the two flags come on top; slots and the transmit buffer hold that.
inline constexpr size_t kMaxPppPacket = 2 + kMru;
inline constexpr size_t kMaxStuffedFrame = 2 * kMaxPppPacket + 6;
inline constexpr size_t kTraceFrameBytes = 40;
inline constexpr char kClientGreeting[] = "CLIENT";
inline constexpr char kClientAnswer[] = "CLIENTSERVER";

// ---- Protocols -------------------------------------------------------------
inline constexpr uint16_t kProtoIp = 0x0021;
inline constexpr uint16_t kProtoIpcp = 0x8021;
inline constexpr uint16_t kProtoLcp = 0xC021;
inline constexpr uint16_t kProtoPap = 0xC023;
inline constexpr uint16_t kProtoVjCompressed = 0x002D;

// ---- PPP link states -------------------------------------------------------
enum PppState : int32_t {
  PPP_REGISTER = 0,
  PPP_INIT = 1,
  PPP_STARTING = 2,
  PPP_CLOSED = 3,
  PPP_STOPPED = 4,
  PPP_CLOSING = 5,
  PPP_STOPPING = 6,
  PPP_LCP_REQ_SENT = 7,
  PPP_LCP_ACK_RCVD = 8,
  PPP_LCP_ACK_SENT = 9,
  PPP_OPEN = 10,
  PPP_UNDEFINED = 11,
};

// ---- LCP and IPCP codes and options ----------------------------------------
enum CpCode : uint8_t {
  CP_CONFIG_REQUEST = 1,
  CP_CONFIG_ACK = 2,
  CP_CONFIG_NAK = 3,
  CP_CONFIG_REJECT = 4,
  CP_TERMINATE_REQUEST = 5,
  CP_TERMINATE_ACK = 6,
  CP_CODE_REJECT = 7,
  LCP_PROTOCOL_REJECT = 8,
  LCP_ECHO_REQUEST = 9,
  LCP_ECHO_REPLY = 10,
  LCP_DISCARD_REQUEST = 11,
};
inline constexpr size_t kCpHeader = 4;  // code, identifier, length

inline constexpr uint8_t LCP_OPT_MRU = 1;
inline constexpr uint8_t LCP_OPT_ACCM = 2;
inline constexpr uint8_t kLcpFlagMru = 0x01;
inline constexpr uint8_t kLcpFlagAccm = 0x02;
inline constexpr uint8_t kServerOptionFlags = kLcpFlagMru | kLcpFlagAccm;

// Kinds of this side's Configure-Request.
enum RequestKind { kRequestNew = 0, kRequestAfterReject = 1, kRequestAfterNak = 2, kRequestNone = 3 };
// IPCP uses kind 3 for "after a Configure-Reject" and 1 for "send nothing".
enum IpcpRequestKind { kIpcpNew = 0, kIpcpNone = 1, kIpcpResend = 2, kIpcpWithoutOptions = 3 };

enum IpcpState : int32_t {
  IPCP_DOWN = 0,
  IPCP_STOPPING = 1,
  IPCP_CONFIG_REQ_SENT = 2,
  IPCP_CONFIG_ACK_RCVD = 3,
  IPCP_CONFIG_ACK_SENT = 4,
  IPCP_OPEN = 5,
};
enum DhcpStatus : int32_t { kDhcpNotStarted = 0, kDhcpRunning = 1, kDhcpObtained = 2, kDhcpFailed = 3 };
inline constexpr uint8_t IPCP_OPT_VJ = 2;
inline constexpr uint8_t IPCP_OPT_IP_ADDRESS = 3;
inline constexpr uint8_t IPCP_OPT_PRIMARY_DNS = 129;
inline constexpr uint8_t kIpcpFlagVj = 0x04;
inline constexpr uint16_t kNoTerminateId = 0xFFFF;

// ---- IP, UDP, ARP, DHCP ----------------------------------------------------
inline constexpr uint16_t kEtherTypeIp = 0x0800;
inline constexpr uint16_t kEtherTypeArp = 0x0806;
inline constexpr uint8_t kIpProtoIgmp = 2;
inline constexpr uint8_t kIpProtoUdp = 17;
inline constexpr uint16_t kMaxIpToPeer = 1600;
inline constexpr uint16_t kBootpServerPort = 67;
inline constexpr uint16_t kBootpClientPort = 68;
inline constexpr size_t kIpHeader = 20;
inline constexpr size_t kUdpHeader = 8;
inline constexpr size_t kBootpFixed = 236;
inline constexpr size_t kDhcpOptionsOffset = kIpHeader + kUdpHeader + kBootpFixed;  // 264
inline constexpr std::array<uint8_t, 4> kMagicCookie{99, 130, 83, 99};
// Transaction identifiers: the link in the top byte (added to this one's),
// an exchange counter in the low three, so every answer finds its link and
// a late answer to an earlier exchange matches nothing.
inline constexpr uint32_t kDhcpTransactionId = 0x4E6D7261;
inline constexpr uint32_t kDhcpFirstTimeoutMs = 30000;
inline constexpr uint32_t kDhcpRetryTimeoutMs = 2000;
inline constexpr uint32_t kDhcpRequestTimeoutMs = 10000;
inline constexpr uint8_t kDhcpDiscoverRetries = 3;
inline constexpr uint8_t kDhcpRequestRetries = 1;
inline constexpr uint16_t kDhcpSecondsStep = 2;
inline constexpr size_t kDhcpTraceBytes = 300;
inline constexpr size_t kDhcpHostNameSize = 248;
inline constexpr size_t kDhcpMessageBuffer = 640;
inline constexpr uint32_t kDhcpInfiniteLease = 0xFFFFFFFF;
inline constexpr uint32_t kDhcpMinRetransmitSeconds = 60;  // while renewing or rebinding
inline constexpr uint32_t kDhcpLongestTimerSeconds = 86400;  // longer waits are chained
inline constexpr uint8_t kBootReply = 2;

enum DhcpState : uint8_t {
  DHCP_IDLE = 0,
  DHCP_SELECTING = 1,   // DISCOVER sent
  DHCP_REQUESTING = 2,  // REQUEST for an offer sent
  DHCP_BOUND = 3,       // lease held, waiting for T1
  DHCP_RENEWING = 4,    // from T1: REQUEST to the leasing server
  DHCP_REBINDING = 5,   // from T2: REQUEST to any server
};
enum DhcpMessageType : uint8_t { DHCPDISCOVER = 1, DHCPOFFER = 2, DHCPREQUEST = 3, DHCPACK = 5, DHCPNAK = 6, DHCPRELEASE = 7 };
inline constexpr uint8_t DHCP_OPT_SUBNET = 1;
inline constexpr uint8_t DHCP_OPT_DNS = 6;
inline constexpr uint8_t DHCP_OPT_HOST_NAME = 12;
inline constexpr uint8_t DHCP_OPT_REQUESTED_IP = 50;
inline constexpr uint8_t DHCP_OPT_LEASE_TIME = 51;
inline constexpr uint8_t DHCP_OPT_MESSAGE_TYPE = 53;
inline constexpr uint8_t DHCP_OPT_SERVER_ID = 54;
inline constexpr uint8_t DHCP_OPT_PARAMETERS = 55;
inline constexpr uint8_t DHCP_OPT_RENEWAL_TIME = 58;
inline constexpr uint8_t DHCP_OPT_REBINDING_TIME = 59;
inline constexpr uint8_t DHCP_OPT_CLIENT_ID = 61;
inline constexpr uint8_t DHCP_OPT_END = 255;
inline constexpr std::array<uint8_t, 6> kDhcpParameterList{53, 54, 51, 1, 6, 255};

}  // namespace nemora
