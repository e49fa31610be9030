// BTSnoop records: a 24-byte record header (lengths, flags, drops, time in
// microseconds since year 0) before each H4 packet, all big-endian.
#include "btsnoop_writer.h"

namespace btworld {
namespace {

constexpr uint32_t kDatalinkH4 = 1002;
constexpr uint64_t kEpochDeltaUs = 0x00E03AB44A676000ull;  // year 0 to 1970
constexpr uint8_t kH4Acl = 0x02;
constexpr uint8_t kH4Event = 0x04;
constexpr uint16_t kPbFirstFlushable = 0x2000;

}  // namespace

bool BtSnoopWriter::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  Bytes header{'b', 't', 's', 'n', 'o', 'o', 'p', 0};
  PutBe32(header, 1);
  PutBe32(header, kDatalinkH4);
  std::fwrite(header.data(), 1, header.size(), file_);
  std::fflush(file_);
  return true;
}

void BtSnoopWriter::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void BtSnoopWriter::Record(uint64_t timeMs, bool received, bool command, const Bytes& packet) {
  if (!file_) return;
  Bytes r;
  PutBe32(r, static_cast<uint32_t>(packet.size()));
  PutBe32(r, static_cast<uint32_t>(packet.size()));
  PutBe32(r, (received ? 1u : 0u) | (command ? 2u : 0u));
  PutBe32(r, 0);
  const uint64_t us = kEpochDeltaUs + timeMs * 1000;
  PutBe32(r, static_cast<uint32_t>(us >> 32));
  PutBe32(r, static_cast<uint32_t>(us));
  PutBytes(r, packet);
  std::fwrite(r.data(), 1, r.size(), file_);
  std::fflush(file_);
}

void BtSnoopWriter::Acl(uint64_t timeMs, uint16_t handle, bool received, ByteView frame) {
  Bytes p{kH4Acl};
  PutLe16(p, static_cast<uint16_t>((handle & 0x0FFF) | kPbFirstFlushable));
  PutLe16(p, static_cast<uint16_t>(frame.size()));
  PutBytes(p, frame);
  Record(timeMs, received, false, p);
}

void BtSnoopWriter::ConnectionComplete(uint64_t timeMs, uint16_t handle, const Address& peer) {
  Bytes p{kH4Event, 0x03, 11, 0x00};
  PutLe16(p, handle);
  for (size_t i = 0; i < peer.size(); ++i) p.push_back(peer[peer.size() - 1 - i]);  // HCI sends LSB first
  p.push_back(0x01);  // ACL
  p.push_back(0x00);  // no encryption
  Record(timeMs, true, true, p);
}

void BtSnoopWriter::DisconnectionComplete(uint64_t timeMs, uint16_t handle, uint8_t reason) {
  Bytes p{kH4Event, 0x05, 4, 0x00};
  PutLe16(p, handle);
  p.push_back(reason);
  Record(timeMs, true, true, p);
}

void BtSnoopWriter::AuthenticationComplete(uint64_t timeMs, uint16_t handle, uint8_t status) {
  Bytes p{kH4Event, 0x06, 3, status};
  PutLe16(p, handle);
  Record(timeMs, true, true, p);
}

void BtSnoopWriter::EncryptionChange(uint64_t timeMs, uint16_t handle, bool on) {
  Bytes p{kH4Event, 0x08, 4, 0x00};
  PutLe16(p, handle);
  p.push_back(on ? 0x01 : 0x00);
  Record(timeMs, true, true, p);
}

}  // namespace btworld
