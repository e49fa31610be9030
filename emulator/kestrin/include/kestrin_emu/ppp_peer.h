// A PPP peer for tests and the demo: the async framing of RFC 1662 both
// ways (independent of the driver's code), control-protocol packet
// builders, and a scripted dial-in client that negotiates LCP and IPCP
// (asking for address 0.0.0.0 and a DNS server) and retries as a real
// client does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kestrin_emu/emulator.h"

namespace kestrin_emu {

using Bytes = std::vector<uint8_t>;

// FCS-16 over `data` (the value appended, least significant byte first).
uint16_t PppFcs(std::span<const uint8_t> data);

// One flag-delimited frame: address and control (unless omitted), the
// protocol, the payload and the FCS, escaped by `accm`.
Bytes PppFrame(uint16_t protocol, std::span<const uint8_t> payload, uint32_t accm = 0xFFFFFFFF,
               bool addressControl = true);

// Code, identifier, length and data of a control-protocol packet.
Bytes CpPacket(uint8_t code, uint8_t id, std::span<const uint8_t> data);
// One option: type, length, value.
Bytes CpOption(uint8_t type, std::span<const uint8_t> value);
Bytes Cat(std::initializer_list<Bytes> parts);

struct PppPacket {
  uint16_t protocol = 0;
  Bytes data;  // after the protocol field
  bool hadAddressControl = false;
  uint8_t code() const { return data.size() > 0 ? data[0] : 0; }
  uint8_t id() const { return data.size() > 1 ? data[1] : 0; }
  // The options or data after the 4-byte header.
  Bytes body() const { return data.size() > 4 ? Bytes(data.begin() + 4, data.end()) : Bytes{}; }
};

// Cuts frames out of a byte stream; frames with a bad FCS are counted.
class PppDeframer {
 public:
  void Feed(std::span<const uint8_t> bytes);
  std::vector<PppPacket> Take();
  int BadFrames() const { return bad_; }
  // Raw unescaped frames (with FCS) as they were cut out.
  const std::vector<Bytes>& RawFrames() const { return raw_; }

 private:
  Bytes current_;
  bool escape_ = false;
  std::vector<PppPacket> packets_;
  std::vector<Bytes> raw_;
  int bad_ = 0;
};

// A dial-in client on one port of the emulated stack.  Call Pump() often
// (a test's RunUntil condition does): it reads what the driver wrote,
// answers, and retries its requests every `retryMs`.
class ScriptedPeer {
 public:
  ScriptedPeer(Emulator& stack, uint16_t port, Address address, uint32_t retryMs = 3000);

  // Connects, raises DTR/DSR and sends the first LCP request.
  void Dial();
  void Hangup();
  void Pump();
  // Sends an IP packet once IPCP is open.
  void SendIp(std::span<const uint8_t> packet);
  std::vector<Bytes> TakeIpPackets();

  bool LcpOpen() const { return lcpAcked_ && lcpAckSent_; }
  bool IpcpOpen() const { return ipcpAcked_ && ipcpAckSent_; }
  std::array<uint8_t, 4> Address4() const { return address_; }
  std::array<uint8_t, 4> Dns() const { return dns_; }
  int IpcpRequestsSent() const { return ipcpRequests_; }
  const std::vector<PppPacket>& Received() const { return received_; }
  uint16_t port() const { return port_; }

 private:
  void SendLcpRequest();
  void SendIpcpRequest();
  void Send(uint16_t protocol, const Bytes& payload);
  void Handle(const PppPacket& packet);

  Emulator& stack_;
  uint16_t port_;
  Address bdaddr_;
  uint32_t retryMs_;
  PppDeframer deframer_;
  std::vector<PppPacket> received_;
  std::vector<Bytes> ip_;
  uint8_t lcpId_ = 1, ipcpId_ = 1;
  bool lcpAcked_ = false, lcpAckSent_ = false, ipcpAcked_ = false, ipcpAckSent_ = false;
  bool ipcpStarted_ = false;
  uint32_t peerAccm_ = 0xFFFFFFFF;  // what the driver asked for
  std::array<uint8_t, 4> address_{}, dns_{};
  uint64_t lastLcp_ = 0, lastIpcp_ = 0;
  int ipcpRequests_ = 0;
};

}  // namespace kestrin_emu
