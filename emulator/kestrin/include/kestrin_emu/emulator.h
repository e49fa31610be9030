// The emulated kernel stack: a local radio with its device record, RFCOMM
// server ports made from the driver's requests, peers that connect and
// disconnect, DTR/DSR changes, data in chunks, writes taken whole, in part
// or not at all (with transmit-room events later), device status changes,
// and failures injectable per request.  It answers both the Windows 2000
// device ("\Device\Kestrin") and the 98/ME virtual device ("Kestrin ").
//
// Tests and hosts drive it from their own thread; it calls the driver's
// callbacks from there, never with its own lock held.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <kestrin/kestrin_api.h>
#include <suite/ndis_host.h>

namespace kestrin_emu {

using Address = std::array<uint8_t, 6>;

struct PortInfo {
  uint16_t handle = 0;
  kestrin::CreateServerRequest request{};
  kestrin::PortMgmtCallback mgmt = nullptr;
  kestrin::PortEventCallback events = nullptr;
  kestrin::DataCallback data = nullptr;
  uint32_t eventMask = 0;
  bool connected = false;
  Address peer{};
  uint8_t modem = 0;
};

class Emulator {
 public:
  Emulator();
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The local radio.
  void SetLocalAddress(const Address& address);
  // Connections the service allows; reported to a registered device status
  // callback (0: radio down or service stopped).
  void SetMaxConnections(uint8_t maxConnections);
  bool DeviceStatusRegistered() const;

  // The next `times` requests with this code fail.
  void FailRequest(uint32_t code, int times = 1);
  int RequestCount(uint32_t code) const;

  // Server ports now open, in creation order.
  std::vector<uint16_t> Ports() const;
  PortInfo Port(uint16_t handle) const;

  // A peer connects to a port (management result 0) or goes (result 1).
  void ConnectPeer(uint16_t port, const Address& peer);
  void DisconnectPeer(uint16_t port);
  // DTR/DSR on or off: a modem-status event.
  void SetModem(uint16_t port, bool on);
  // Bytes from the peer, in chunks of `chunk` bytes (0: one chunk).
  void Deliver(uint16_t port, std::span<const uint8_t> bytes, size_t chunk = 0);

  // Flow control: the port takes at most `credit` more bytes (-1: no
  // limit) and at most `perWrite` in one write request (0: no limit).
  void SetWriteRoom(uint16_t port, int credit, size_t perWrite = 0);
  // More room, and a transmit-room event.
  void GiveTransmitRoom(uint16_t port, int credit = -1);
  // Bytes the driver wrote to the port.
  std::vector<uint8_t> TakeWritten(uint16_t port);
  // Called with each write as it is taken (a pseudo-terminal, a peer).
  void OnWrite(uint16_t port, std::function<void(std::span<const uint8_t>)> sink);

  // One request, as the device objects get it.  `vxd`: the 98/ME calling
  // form, where the device status callback is the input pointer itself.
  NTSTATUS Request(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength,
                   size_t* returned, bool vxd);

 private:
  struct PortState;
  mutable std::mutex lock_;
  Address local_{};
  uint8_t maxConnections_ = 0;
  kestrin::DeviceStatusCallback statusCallback_ = nullptr;
  std::map<uint32_t, int> failures_;
  std::map<uint32_t, int> counts_;
  std::vector<std::shared_ptr<PortState>> ports_;
  uint16_t nextHandle_ = 0x21;
  std::unique_ptr<suite::ndis::DeviceRegistration> device_;
  std::unique_ptr<suite::ndis::VxdRegistration> vxd_;

  std::shared_ptr<PortState> Find(uint16_t handle) const;
};

}  // namespace kestrin_emu
