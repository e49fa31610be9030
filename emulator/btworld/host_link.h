// The one interface between a host (the SDK library of a program) and the
// stack that runs the radio.  Every request returns at once with whether it
// was taken; outcomes arrive later as HostEvents through the host's sink,
// on the stack's threads.  Only plain values cross it, so that it can be
// carried over a local socket to a stack server serving several programs.
//
// Tokens are the host's names for its requesters (an inquiry owner, a
// channel end); events carry the token they are for.
#pragma once

#include <optional>
#include <string>

#include "bytes.h"
#include "sdp_record.h"
#include "types.h"

namespace btworld {

enum class DiscoveryResult { success, connect_failed, connect_refused, search_error, timeout, none };

struct HostEvent {
  enum class Kind {
    device_responded,     // address, deviceClass, name, connected
    inquiry_complete,     // success, count
    discovery_complete,   // address, result, count
    incoming_connection,  // address
    connected,            // mtu: the peer's
    data,                 // data: one packet
    remote_disconnected,  // reason
  };
  Kind kind = Kind::data;
  uint32_t token = 0;
  Address address{};
  DeviceClass deviceClass{};
  std::string name;
  bool connected = false;
  bool success = false;
  int count = 0;
  DiscoveryResult result = DiscoveryResult::none;
  uint16_t reason = 0;
  uint16_t mtu = 0;
  Bytes data;
};

class HostSink {
 public:
  virtual ~HostSink() = default;
  // Called on a stack thread; must not block.
  virtual void Deliver(HostEvent event) = 0;
};

// A channel configuration request (the values a host may set).
struct ChannelConfig {
  bool mtuPresent = false;
  uint16_t mtu = 0;
  bool qosPresent = false;
  uint8_t serviceType = 0;
  uint32_t tokenRate = 0;
  uint32_t tokenBucketSize = 0;
  uint32_t peakBandwidth = 0;
  uint32_t latency = 0;
  uint32_t delayVariation = 0;
  bool flushTimeoutPresent = false;
  uint16_t flushTimeout = 0;
  bool operator==(const ChannelConfig&) const = default;
};

class HostLink {
 public:
  virtual ~HostLink() = default;

  virtual void Attach(HostSink* sink) = 0;
  virtual Radio LocalRadio() = 0;
  virtual bool RadioReady() = 0;

  virtual bool StartInquiry(uint32_t token) = 0;
  virtual void StopInquiry(uint32_t token) = 0;

  // Service discovery: records of the class `filter` (all without one).
  virtual bool StartDiscovery(uint32_t token, const Address& device, const std::optional<Uuid>& filter) = 0;
  // Cached records of the device whose class list names `serviceClass`.
  virtual std::vector<sdp::Record> ReadDiscoveryRecords(const Address& device,
                                                        const std::optional<Uuid>& serviceClass) = 0;
  virtual DiscoveryResult LastDiscoveryResult(const Address& device, int* records) = 0;

  // The local SDP server.
  virtual uint32_t CreateRecord() = 0;  // 0: refused
  virtual bool SetAttribute(uint32_t record, uint16_t id, const Bytes& value) = 0;
  virtual bool DeleteAttribute(uint32_t record, uint16_t id) = 0;
  virtual void DeleteRecord(uint32_t record) = 0;

  // L2CAP.
  virtual uint16_t AssignPsm(uint16_t wanted) = 0;  // 0 picks a dynamic PSM; returns 0 on refusal
  virtual bool RegisterPsm(uint16_t psm) = 0;
  virtual void DeregisterPsm(uint16_t psm) = 0;
  virtual bool SetSecurity(uint16_t psm, const std::string& service, uint8_t level, bool server) = 0;
  virtual bool Listen(uint32_t token, uint16_t psm) = 0;
  virtual bool Accept(uint32_t token, uint16_t mtu) = 0;
  virtual bool Reject(uint32_t token, uint16_t reason) = 0;
  virtual bool Connect(uint32_t token, uint16_t psm, const Address& device, uint16_t mtu) = 0;
  virtual bool Reconfigure(uint32_t token, const ChannelConfig& config) = 0;
  virtual bool SwitchRole(uint32_t token, uint8_t role) = 0;
  virtual bool Write(uint32_t token, ByteView data) = 0;
  virtual void Disconnect(uint32_t token) = 0;
};

// The stack of this process (the in-process world).
HostLink& LocalHost();

}  // namespace btworld
