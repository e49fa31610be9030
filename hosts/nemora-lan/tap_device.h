// A Linux TAP interface opened by name: whole Ethernet frames each way, no
// packet information header.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace nemora_lan {

using MacAddress = std::array<uint8_t, 6>;

class TapDevice {
 public:
  TapDevice() = default;
  ~TapDevice();
  TapDevice(const TapDevice&) = delete;
  TapDevice& operator=(const TapDevice&) = delete;

  // Attaches to the interface `name` (created if the caller may, which
  // needs CAP_NET_ADMIN; an interface made for this user by
  // `ip tuntap add ... user` needs nothing).  False with `error` set.
  bool Open(const std::string& name, std::string* error);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  MacAddress mac() const { return mac_; }
  // Whether the interface is administratively up.
  bool IsUp() const;

  // One frame to the interface; false when it was not taken whole.
  bool Write(std::span<const uint8_t> frame);
  // Waits up to `timeoutMs` for one frame; returns its length, 0 when none
  // came, -1 on an error of the interface.
  long Read(std::span<uint8_t> buffer, int timeoutMs);

 private:
  int fd_ = -1;
  std::string name_;
  MacAddress mac_{};
};

std::string MacText(const MacAddress& mac);

}  // namespace nemora_lan
