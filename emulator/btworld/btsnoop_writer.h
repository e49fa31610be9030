// The capture file: BTSnoop version 1 with the HCI UART (H4) data link, so
// that Wireshark and tshark read it.  Records carry the local radios' view:
// ACL data both ways and the link events, each under the handle the radio
// knows the link by (a packet between two local radios appears twice, sent
// by one and received by the other).
#pragma once

#include <cstdio>
#include <string>

#include "bytes.h"
#include "types.h"

namespace btworld {

class BtSnoopWriter {
 public:
  ~BtSnoopWriter() { Close(); }
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // `timeMs`: the suite clock.  `received`: from the controller to the host.
  void Acl(uint64_t timeMs, uint16_t handle, bool received, ByteView l2capFrame);
  void ConnectionComplete(uint64_t timeMs, uint16_t handle, const Address& peer);
  void DisconnectionComplete(uint64_t timeMs, uint16_t handle, uint8_t reason);
  void AuthenticationComplete(uint64_t timeMs, uint16_t handle, uint8_t status);
  void EncryptionChange(uint64_t timeMs, uint16_t handle, bool on);

 private:
  void Record(uint64_t timeMs, bool received, bool command, const Bytes& packet);
  std::FILE* file_ = nullptr;
};

}  // namespace btworld
