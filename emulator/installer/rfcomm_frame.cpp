// RFCOMM frame encoding and decoding.  The FCS is CRC-8 (x^8 + x^2 + x + 1,
// reflected) over the address and control fields, and the length field too
// for every frame but UIH.
#include "rfcomm_frame.h"

namespace installer_emu::rfcomm {
namespace {

bool KnownType(uint8_t control) {
  switch (static_cast<Type>(control & ~kPollFinal)) {
    case Type::sabm: case Type::ua: case Type::dm: case Type::disc: case Type::uih: return true;
  }
  return false;
}

}  // namespace

uint8_t Fcs(std::span<const uint8_t> bytes) {
  uint8_t crc = 0xFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? static_cast<uint8_t>((crc >> 1) ^ 0xE0) : crc >> 1;
  }
  return static_cast<uint8_t>(0xFF - crc);
}

std::vector<uint8_t> Encode(const Frame& frame) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>((frame.dlci & 0x3F) << 2 | (frame.command ? 0x02 : 0) | 0x01));
  out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(frame.type) | (frame.pollFinal ? kPollFinal : 0)));
  const size_t length = frame.payload.size() & 0x7FFF;
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length << 1 | 0x01));
  } else {
    out.push_back(static_cast<uint8_t>(length << 1));
    out.push_back(static_cast<uint8_t>(length >> 7));
  }
  const size_t covered = frame.type == Type::uih ? 2 : out.size();
  const uint8_t fcs = Fcs(std::span<const uint8_t>(out.data(), covered));
  out.insert(out.end(), frame.payload.begin(), frame.payload.begin() + static_cast<long>(length));
  out.push_back(fcs);
  return out;
}

std::optional<Frame> Decode(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || !(bytes[0] & 0x01) || !KnownType(bytes[1])) return std::nullopt;
  Frame f;
  f.dlci = bytes[0] >> 2;
  f.command = bytes[0] & 0x02;
  f.type = static_cast<Type>(bytes[1] & ~kPollFinal);
  f.pollFinal = bytes[1] & kPollFinal;
  size_t header = 3;
  size_t length = bytes[2] >> 1;
  if (!(bytes[2] & 0x01)) {
    if (bytes.size() < 5) return std::nullopt;
    length |= static_cast<size_t>(bytes[3]) << 7;
    header = 4;
  }
  // Header, payload and FCS fill the packet exactly.
  if (bytes.size() != header + length + 1) return std::nullopt;
  const size_t covered = f.type == Type::uih ? 2 : header;
  if (Fcs(bytes.first(covered)) != bytes.back()) return std::nullopt;
  f.payload.assign(bytes.begin() + static_cast<long>(header), bytes.end() - 1);
  return f;
}

}  // namespace installer_emu::rfcomm
