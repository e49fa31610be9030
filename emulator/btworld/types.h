// The world's basic values: addresses, classes of device, radios, UUIDs,
// and the steps a test can make fail or go silent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace btworld {

using Address = std::array<uint8_t, 6>;
using DeviceClass = std::array<uint8_t, 3>;

// "00:11:22:AA:BB:CC".
std::string AddressText(const Address& a);

struct Radio {
  Address address{};
  DeviceClass deviceClass{};
  std::string name;  // UTF-8, at most 247 bytes are reported
};

// A 128-bit UUID, big-endian; 16- and 32-bit UUIDs in the Bluetooth base.
using Uuid = std::array<uint8_t, 16>;
Uuid BaseUuid(uint32_t shortUuid);
// The 16/32-bit value of a base-form UUID, or -1.
int64_t ShortUuid(const Uuid& uuid);

// Steps of the world that a test can script to fail or go silent, on a
// remote device (SetFault) or on the local radio (SetLocalFault).
enum class Step {
  // remote devices
  inquiry,        // the device does not answer inquiries
  page,           // fail: the link is refused at once; silent: page time-out
  sdp,            // fail: SDP error responses; silent: no SDP answers
  l2cap_connect,  // fail: connections refused (reason 66); silent: never answered
  data,           // fail/silent: packets to the device are lost
  obex_connect,   // fail: CONNECT answered Forbidden; silent: not answered
  obex_put,       // fail: PUT answered Forbidden; silent: PUT packets not answered
  obex_setpath,
  obex_disconnect,
  obex_abort,
  // the local radio
  radio,            // fail or silent: the radio is not ready (IsDeviceReady)
  start_inquiry,    // fail: StartInquiry returns FALSE; silent: nothing is found and it never completes
  start_discovery,  // fail: StartDiscovery returns FALSE; silent: it never completes
  assign_psm,
  register_psm,
  set_security,
  add_record,
  listen,
  connect,
  write,
};
enum class Behavior { normal, fail, silent };

}  // namespace btworld
