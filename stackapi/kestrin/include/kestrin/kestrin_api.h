// The kernel-mode Bluetooth stack as a miniport reaches it: internal
// device-control request codes, the request blocks byte for byte, the
// callbacks the stack calls and the port event bits.
//
// Every request shares one system buffer for input and output; multi-byte
// fields are little-endian and packed.  A pointer field is 4 bytes on the
// 32-bit target; on a 64-bit host it is pointer-sized and widens the block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin {

using PortHandle = uint16_t;
using BdAddr = uint8_t[6];

// The device's names.
inline constexpr char16_t kDeviceName[] = u"\\Device\\Kestrin";
inline constexpr char kVxdName[] = "Kestrin ";  // 8 characters, blank-padded

// Request codes.
inline constexpr uint32_t kReadLocalDevice = 0xEC5405EC;
inline constexpr uint32_t kSetPortCallbacks = 0xEC540640;
inline constexpr uint32_t kSetPortEventMask = 0xEC540644;
inline constexpr uint32_t kReadModemStatus = 0xEC54065C;
inline constexpr uint32_t kWrite = 0xEC540674;
inline constexpr uint32_t kCreateServerPort = 0xEC540680;
inline constexpr uint32_t kRemovePort = 0xEC540684;
inline constexpr uint32_t kRegisterDeviceStatus = 0xEC5406C0;
inline constexpr uint32_t kDeregisterDeviceStatus = 0xEC5406C4;
inline constexpr uint32_t kReadPeerAddress = 0xEC5406C8;

// Port event bits.
inline constexpr uint32_t kEventModemStatus = 0x10;
inline constexpr uint32_t kEventTxRoom = 0x4;
inline constexpr uint32_t kEventTxRoom2 = 0x4000;
inline constexpr uint32_t kEventTxRoom3 = 0x20000;
inline constexpr uint32_t kEventTxRoomAny = kEventTxRoom | kEventTxRoom2 | kEventTxRoom3;

// Modem status byte: DTR/DSR on.
inline constexpr uint8_t kModemDtrDsr = 0x01;

// Port management results.
inline constexpr uint32_t kPortConnected = 0;

// Callbacks (C calling convention, any context).
extern "C" {
typedef uint32_t (*DataCallback)(PortHandle port, uint8_t* data, uint16_t length);
typedef uint32_t (*PortEventCallback)(uint32_t events, PortHandle port);
typedef uint32_t (*PortMgmtCallback)(uint32_t result, PortHandle port);
typedef uint32_t (*DeviceStatusCallback)(uint8_t maxConnections);
}

#pragma pack(push, 1)

// Output of kReadLocalDevice: valid only when all 254 bytes come back.
struct LocalDeviceRecord {
  uint8_t reserved[2];
  BdAddr address;
  uint8_t rest[246];
};
static_assert(sizeof(LocalDeviceRecord) == 254);
static_assert(offsetof(LocalDeviceRecord, address) == 2);

// Input of kSetPortCallbacks (zeros detach).
struct SetPortCallbacksRequest {
  PortHandle port;
  uintptr_t eventCallback;
  uintptr_t dataCallback;
};
static_assert(sizeof(SetPortCallbacksRequest) == 2 + 2 * sizeof(void*));
static_assert(sizeof(void*) != 4 || sizeof(SetPortCallbacksRequest) == 10);
static_assert(sizeof(void*) != 8 || sizeof(SetPortCallbacksRequest) == 18);

// Input of kSetPortEventMask.
struct SetPortEventMaskRequest {
  PortHandle port;
  uint32_t mask;
};
static_assert(sizeof(SetPortEventMaskRequest) == 6);

// Input of kWrite; the output is the u16 count of bytes accepted.
struct WriteRequest {
  PortHandle port;
  uintptr_t data;
  uint32_t length;
};
static_assert(offsetof(WriteRequest, data) == 2);
static_assert(sizeof(void*) != 4 || sizeof(WriteRequest) == 10);
static_assert(sizeof(void*) != 8 || sizeof(WriteRequest) == 14);

// Input of kCreateServerPort; the output is the u16 port handle.
inline constexpr size_t kServiceNameSize = 41;
struct CreateServerRequest {
  uint8_t serviceUuid[16];            // big-endian
  char serviceName[kServiceNameSize];  // NUL-terminated, zero-filled
  uint8_t requestByte;
  uint8_t serverMode;     // 1
  uint16_t maxFrameSize;  // 660
  BdAddr peer;            // FF..FF: any device
  uintptr_t mgmtCallback;
};
static_assert(offsetof(CreateServerRequest, serviceName) == 16);
static_assert(offsetof(CreateServerRequest, requestByte) == 57);
static_assert(offsetof(CreateServerRequest, serverMode) == 58);
static_assert(offsetof(CreateServerRequest, maxFrameSize) == 59);
static_assert(offsetof(CreateServerRequest, peer) == 61);
static_assert(offsetof(CreateServerRequest, mgmtCallback) == 67);
static_assert(sizeof(void*) != 4 || sizeof(CreateServerRequest) == 71);
static_assert(sizeof(void*) != 8 || sizeof(CreateServerRequest) == 75);

#pragma pack(pop)

}  // namespace kestrin
