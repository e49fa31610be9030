// Byte strings and the big- and little-endian field helpers the protocol
// encoders share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace btworld {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline void PutBe16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void PutBe32(Bytes& out, uint32_t v) {
  PutBe16(out, static_cast<uint16_t>(v >> 16));
  PutBe16(out, static_cast<uint16_t>(v));
}
inline void PutLe16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(Bytes& out, uint32_t v) {
  PutLe16(out, static_cast<uint16_t>(v));
  PutLe16(out, static_cast<uint16_t>(v >> 16));
}
inline void PutBytes(Bytes& out, ByteView b) { out.insert(out.end(), b.begin(), b.end()); }

inline uint16_t GetBe16(ByteView b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
inline uint32_t GetBe32(ByteView b, size_t at) {
  return static_cast<uint32_t>(GetBe16(b, at)) << 16 | GetBe16(b, at + 2);
}
inline uint16_t GetLe16(ByteView b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// "35 06 19 ..." for messages and test failures.
std::string ToHex(ByteView bytes);
// Parses "35 06 19" (blanks optional); an odd digit count or another
// character gives an empty result.
Bytes FromHex(std::string_view text);

}  // namespace btworld
