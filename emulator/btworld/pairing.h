// Pairing and link security: link keys, the pairing agents that answer a
// passkey request, the security levels a host registers for a PSM, and the
// count of failed pairings that makes a peer wait before it may try again.
//
// A local radio keeps its link keys in the device store, as the stack does:
// HKEY_LOCAL_MACHINE "Software\Tessary\BTConfig\Devices\<address>" (lower
// case), value "LinkKey" (REG_BINARY, 16 bytes); a device with a key there
// is paired, deleting the value or the key unpairs it.  Scripted devices
// keep theirs in the world.  The machines of one process share one hive, so
// two local radios of a process that pair with the same third device share
// that device's key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

namespace btworld {

using LinkKey = std::array<uint8_t, 16>;

// Answers a passkey request of the stack for pairing with `peer`: the
// passkey, or nothing to refuse.  Runs on the world's thread; must not
// block.
using PairingAgent = std::function<std::optional<std::string>(const Address& peer)>;

// An agent that answers every request with `passkey`.
PairingAgent PasskeyAgent(std::string passkey);
// The programs' agent: the passkey in SUITE_BT_PASSKEY, read at each
// request; without it every request is refused.
PairingAgent ProgramAgent();

namespace security {

// The security bits a host registers for a PSM (the SDK's BTM_SEC_ bits).
constexpr uint8_t kInAuthenticate = 0x02;
constexpr uint8_t kInEncrypt = 0x04;
constexpr uint8_t kOutAuthenticate = 0x10;
constexpr uint8_t kOutEncrypt = 0x20;

// Encryption needs authentication, in each direction.
bool ValidLevel(uint8_t level);

// What a connection in one direction asks of its link.
struct Needs {
  bool authenticate = false;
  bool encrypt = false;
};
Needs Incoming(uint8_t level);
Needs Outgoing(uint8_t level);

// HCI status codes of an authentication, as the capture shows them.
constexpr uint8_t kStatusSuccess = 0x00;
constexpr uint8_t kStatusAuthenticationFailure = 0x05;  // wrong passkey
constexpr uint8_t kStatusRepeatedAttempts = 0x17;       // the peer is made to wait
constexpr uint8_t kStatusPairingNotAllowed = 0x18;      // an agent refused

// A wrong passkey this many times in a row makes the pair wait this long.
constexpr int kMaxFailures = 3;
constexpr uint64_t kRefusalMs = 60000;

}  // namespace security

// The device store's link keys of the local radios.
namespace linkkeys {

std::string DeviceKeyPath(const Address& peer);
std::optional<LinkKey> Read(const Address& peer);
bool Write(const Address& peer, const LinkKey& key);
void Delete(const Address& peer);
// A fresh random key.
LinkKey Generate();

}  // namespace linkkeys

// Consecutive pairing failures of each pair of devices, on the suite clock.
class PairingLedger {
 public:
  // Whether the pair must still wait after too many failures.
  bool Refused(const Address& a, const Address& b, uint64_t nowMs) const;
  void Failed(const Address& a, const Address& b, uint64_t nowMs);
  void Succeeded(const Address& a, const Address& b);

 private:
  struct Entry {
    int failures = 0;
    uint64_t refusedUntil = 0;
  };
  static std::pair<Address, Address> Key(const Address& a, const Address& b);
  std::map<std::pair<Address, Address>, Entry> entries_;
};

// The security state of one link: authenticated (by a link key both ends
// hold) and encrypted, and the requests waiting for an authentication under
// way.
struct LinkSecurity {
  bool authenticated = false;
  bool encrypted = false;
  bool busy = false;
  uint64_t epoch = 0;  // changes whenever the link goes down
  std::vector<std::function<void(uint8_t status)>> waiters;
};

}  // namespace btworld
