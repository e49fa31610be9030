// Pairing on the virtual air: a link is authenticated when both ends hold
// the same link key; otherwise the two ends pair by passkey (the legacy PIN
// procedure), each asking its pairing agent, and the same passkey on both
// sides gives both the same new key.  A wrong passkey fails on both sides;
// after three in a row the pair is refused for a minute.  Encryption is
// started on an authenticated link when a connection asks for it.
#include "pairing.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "timing.h"
#include "windows.h"
#include "world_state.h"

namespace btworld {

PairingAgent PasskeyAgent(std::string passkey) {
  return [passkey = std::move(passkey)](const Address&) -> std::optional<std::string> { return passkey; };
}

PairingAgent ProgramAgent() {
  return [](const Address&) -> std::optional<std::string> {
    const char* passkey = std::getenv("SUITE_BT_PASSKEY");
    if (!passkey || !*passkey) return std::nullopt;
    return std::string(passkey);
  };
}

namespace security {

bool ValidLevel(uint8_t level) {
  if ((level & kInEncrypt) && !(level & kInAuthenticate)) return false;
  if ((level & kOutEncrypt) && !(level & kOutAuthenticate)) return false;
  return true;
}

Needs Incoming(uint8_t level) { return {(level & kInAuthenticate) != 0, (level & kInEncrypt) != 0}; }
Needs Outgoing(uint8_t level) { return {(level & kOutAuthenticate) != 0, (level & kOutEncrypt) != 0}; }

}  // namespace security

// ---------------------------------------------------------------------------
// The device store

namespace linkkeys {
namespace {
constexpr const char* kLinkKeyValue = "LinkKey";
}  // namespace

std::string DeviceKeyPath(const Address& peer) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", peer[0], peer[1], peer[2], peer[3], peer[4],
                peer[5]);
  return std::string("Software\\Tessary\\BTConfig\\Devices\\") + text;
}

std::optional<LinkKey> Read(const Address& peer) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceKeyPath(peer).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  LinkKey out{};
  DWORD type = 0, size = sizeof(out);
  const LONG rc = RegQueryValueExA(key, kLinkKeyValue, nullptr, &type, out.data(), &size);
  RegCloseKey(key);
  // Anything but a 16-byte binary value is no key.
  if (rc != ERROR_SUCCESS || type != REG_BINARY || size != out.size()) return std::nullopt;
  return out;
}

bool Write(const Address& peer, const LinkKey& linkKey) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, DeviceKeyPath(peer).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LONG rc = RegSetValueExA(key, kLinkKeyValue, 0, REG_BINARY, linkKey.data(), static_cast<DWORD>(linkKey.size()));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

void Delete(const Address& peer) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceKeyPath(peer).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, kLinkKeyValue);
  RegCloseKey(key);
}

LinkKey Generate() {
  std::random_device random;
  LinkKey key{};
  for (auto& b : key) b = static_cast<uint8_t>(random());
  return key;
}

}  // namespace linkkeys

// ---------------------------------------------------------------------------
// The failure count

std::pair<Address, Address> PairingLedger::Key(const Address& a, const Address& b) {
  return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

bool PairingLedger::Refused(const Address& a, const Address& b, uint64_t nowMs) const {
  auto it = entries_.find(Key(a, b));
  return it != entries_.end() && nowMs < it->second.refusedUntil;
}

void PairingLedger::Failed(const Address& a, const Address& b, uint64_t nowMs) {
  Entry& e = entries_[Key(a, b)];
  if (++e.failures >= security::kMaxFailures) {
    e.failures = 0;
    e.refusedUntil = nowMs + security::kRefusalMs;
  }
}

void PairingLedger::Succeeded(const Address& a, const Address& b) { entries_.erase(Key(a, b)); }

// ---------------------------------------------------------------------------
// Securing a link

namespace {

std::optional<std::string> AskAgent(const HostState& h, const Address& peer) {
  return h.agent ? h.agent(peer) : ProgramAgent()(peer);
}

}  // namespace

std::optional<LinkKey> World::State::KeyOf(const HostState& h, DeviceState& d, bool ofLocal) {
  const Address local = h.radio.address;
  const Address peer = d.device->GetAddress();
  if (ofLocal) return linkkeys::Read(peer);
  if (d.host) return linkkeys::Read(local);
  auto it = d.linkKeys.find(local);
  return it == d.linkKeys.end() ? std::nullopt : std::optional<LinkKey>(it->second);
}

uint8_t World::State::Authenticate(HostState& h, DeviceState& d) {
  const Address local = h.radio.address;
  const Address peer = d.device->GetAddress();
  const auto localKey = KeyOf(h, d, true);
  const auto peerKey = KeyOf(h, d, false);
  if (localKey && peerKey && *localKey == *peerKey) return security::kStatusSuccess;
  // No common key: pair.
  if (pairings.Refused(local, peer, Now())) return security::kStatusRepeatedAttempts;
  const auto localPasskey = AskAgent(h, peer);
  const auto peerPasskey = d.host ? AskAgent(*d.host, local) : d.passkey;
  if (!localPasskey || !peerPasskey) return security::kStatusPairingNotAllowed;
  if (*localPasskey != *peerPasskey) {
    pairings.Failed(local, peer, Now());
    return security::kStatusAuthenticationFailure;
  }
  pairings.Succeeded(local, peer);
  const LinkKey key = linkkeys::Generate();
  linkkeys::Write(peer, key);
  if (d.host)
    linkkeys::Write(local, key);
  else
    d.linkKeys[local] = key;
  return security::kStatusSuccess;
}

void World::State::Secure(Channel& ch, security::Needs needs, std::function<void(bool ok)> then) {
  Link& link = LinkOf(ch);
  LinkSecurity& sec = link.security;
  if (!needs.authenticate && !needs.encrypt) {
    then(true);
    return;
  }
  HostState& h = *ch.host;
  DeviceState& d = *ch.device;
  // Each waiter starts encryption on the authenticated link when it asks
  // for it.
  auto waiter = [this, &link, &h, &d, needs, then = std::move(then)](uint8_t status) {
    if (status != security::kStatusSuccess) {
      then(false);
      return;
    }
    if (needs.encrypt && !link.security.encrypted) {
      link.security.encrypted = true;
      capture.EncryptionChange(Now(), link.handles[&h], true);
      if (d.host) capture.EncryptionChange(Now(), link.handles[d.host], true);
    }
    then(true);
  };
  if (sec.authenticated) {
    waiter(security::kStatusSuccess);
    return;
  }
  sec.waiters.push_back(std::move(waiter));
  if (sec.busy) return;
  sec.busy = true;
  const uint8_t status = Authenticate(h, d);
  const uint64_t epoch = sec.epoch;
  Schedule(timing::kAuthenticationMs, [this, &link, &h, &d, status, epoch] {
    // A link that went down meanwhile told its waiters already.
    if (link.security.epoch != epoch) return;
    link.security.busy = false;
    if (status == security::kStatusSuccess) link.security.authenticated = true;
    capture.AuthenticationComplete(Now(), link.handles[&h], status);
    if (d.host) capture.AuthenticationComplete(Now(), link.handles[d.host], status);
    auto waiters = std::move(link.security.waiters);
    link.security.waiters.clear();
    for (auto& w : waiters) w(status);
  });
}

}  // namespace btworld

namespace btworld {

void World::State::ResetSecurity(Link& link) {
  auto waiters = std::move(link.security.waiters);
  link.security = LinkSecurity{};
  link.security.epoch = ++securityEpoch;
  for (auto& w : waiters) w(security::kStatusAuthenticationFailure);
}

}  // namespace btworld

// ---------------------------------------------------------------------------
// Scripting

namespace btworld {

void World::SetPairingAgent(PairingAgent agent) {
  WorldLock l(*state_);
  state_->Current().agent = std::move(agent);
}

void RemoteDevice::SetPasskey(std::optional<std::string> passkey) {
  WorldLock l(*world_->state_);
  world_->state_->Find(this)->passkey = std::move(passkey);
}

void RemoteDevice::SetLinkKey(const Address& localRadio, std::optional<LinkKey> key) {
  WorldLock l(*world_->state_);
  auto& keys = world_->state_->Find(this)->linkKeys;
  if (key)
    keys[localRadio] = *key;
  else
    keys.erase(localRadio);
}

std::optional<LinkKey> RemoteDevice::LinkKeyFor(const Address& localRadio) const {
  WorldLock l(*world_->state_);
  const auto& keys = world_->state_->Find(this)->linkKeys;
  auto it = keys.find(localRadio);
  return it == keys.end() ? std::nullopt : std::optional<LinkKey>(it->second);
}

}  // namespace btworld
