// The 16-bit frame check sequence of PPP's HDLC-like framing: the table of
// the reflected polynomial 0x8408, computing and checking.
#include <array>

#include "nemora.h"

namespace nemora {
namespace {

constexpr std::array<uint16_t, 256> MakeFcsTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned v = b;
    for (int i = 0; i < 8; ++i) v = v & 1 ? (v >> 1) ^ 0x8408 : v >> 1;
    table[b] = static_cast<uint16_t>(v);
  }
  return table;
}

static_assert(MakeFcsTable()[1] == 0x1189 && MakeFcsTable()[255] == 0x0F78);

// Tables for four bytes at a time: slice[k][b] is the FCS change of byte b
// followed by k zero bytes.  This breaks the one-byte dependency chain; the
// result is the same as the byte loop's.
constexpr std::array<std::array<uint16_t, 256>, 4> MakeSlices() {
  std::array<std::array<uint16_t, 256>, 4> slice{};
  slice[0] = MakeFcsTable();
  for (int k = 1; k < 4; ++k)
    for (unsigned b = 0; b < 256; ++b)
      slice[k][b] = static_cast<uint16_t>((slice[k - 1][b] >> 8) ^ slice[0][slice[k - 1][b] & 0xFF]);
  return slice;
}

constexpr auto kSlices = MakeSlices();

}  // namespace

constinit const std::array<uint16_t, 256> fcstab = MakeFcsTable();

uint16_t CalFCS(const uint8_t* data, size_t n) {
  uint16_t fcs = kFcsInit;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const unsigned x = fcs ^ (data[i] | data[i + 1] << 8);
    fcs = static_cast<uint16_t>(kSlices[3][x & 0xFF] ^ kSlices[2][x >> 8] ^ kSlices[1][data[i + 2]] ^
                                kSlices[0][data[i + 3]]);
  }
  for (; i < n; ++i) fcs = static_cast<uint16_t>((fcs >> 8) ^ fcstab[(fcs ^ data[i]) & 0xFF]);
  return static_cast<uint16_t>(~fcs);
}

bool CheckFrameFCS(const uint8_t* frame, size_t n) {
  if (n < 2) return false;
  const uint16_t fcs = CalFCS(frame, n - 2);
  return frame[n - 2] == (fcs & 0xFF) && frame[n - 1] == (fcs >> 8);
}

}  // namespace nemora
