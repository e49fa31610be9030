// The 16-bit frame check sequence of PPP's HDLC-like framing: the table of
// the reflected polynomial 0x8408, computing and checking.
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Tables for eight bytes at a time: slice[k][b] is the FCS change of byte
// b followed by k zero bytes.  This breaks the one-byte dependency chain
// into eight independent lookups; the result is the same as the byte loop's.
constexpr std::array<std::array<uint16_t, 256>, 8> MakeSlices() {
  std::array<std::array<uint16_t, 256>, 8> slice{};
  slice[0] = MakeFcsTable();
  for (int k = 1; k < 8; ++k)
    for (unsigned b = 0; b < 256; ++b)
      slice[k][b] = static_cast<uint16_t>((slice[k - 1][b] >> 8) ^ slice[0][slice[k - 1][b] & 0xFF]);
  return slice;
}

alignas(64) constexpr auto kSlices = MakeSlices();

}  // namespace

constinit const std::array<uint16_t, 256> fcstab = MakeFcsTable();

uint16_t FcsUpdateSlices(uint16_t fcs, const uint8_t* data, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const unsigned x = fcs ^ (data[i] | data[i + 1] << 8);
    fcs = static_cast<uint16_t>(kSlices[7][x & 0xFF] ^ kSlices[6][x >> 8] ^ kSlices[5][data[i + 2]] ^
                                kSlices[4][data[i + 3]] ^ kSlices[3][data[i + 4]] ^ kSlices[2][data[i + 5]] ^
                                kSlices[1][data[i + 6]] ^ kSlices[0][data[i + 7]]);
  }
  for (; i < n; ++i) fcs = static_cast<uint16_t>((fcs >> 8) ^ fcstab[(fcs ^ data[i]) & 0xFF]);
  return fcs;
}

#ifdef __x86_64__

namespace {

// x^n mod the generator x^16 + x^12 + x^5 + 1, placed as a carry-less
// multiply of bit-reflected data wants it: the coefficient of x^d at bit
// 63 - d.
constexpr uint64_t ReflectedPowerMod(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x11021;
  }
  uint64_t reflected = 0;
  for (unsigned d = 0; d < 16; ++d)
    if ((r >> d) & 1) reflected |= uint64_t{1} << (63 - d);
  return reflected;
}

}  // namespace

// Folds the data 16 bytes at a time: a block B followed by 128 bits is,
// modulo the generator, its first half times x^192 plus its second half
// times x^128 (each constant one power lower, since a reflected product
// comes out one bit short).  What is left is one block, finished with the
// tables together with the tail.
namespace {

// Block b moved forward by the distance k was made for, ready to be added
// to the block there.
__attribute__((target("sse4.2,pclmul"))) inline __m128i Fold(__m128i b, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(b, k, 0x00), _mm_clmulepi64_si128(b, k, 0x11));
}

__attribute__((target("sse4.2,pclmul"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// Folds the data 16 bytes at a time: a block followed by d bits is, modulo
// the generator, its first half times x^(d+64) plus its second half times
// x^d (each constant one power lower, since a reflected product comes out
// one bit short).  Four blocks are folded side by side over 64 bytes, then
// into one; the last block is finished with the tables, with the tail.
__attribute__((target("sse4.2,pclmul"))) uint16_t FcsUpdateClmul(uint16_t fcs, const uint8_t* data, size_t n) {
  if (n < 32) return FcsUpdateSlices(fcs, data, n);
  const __m128i by16 = _mm_set_epi64x(static_cast<long long>(ReflectedPowerMod(128 - 1)),
                                      static_cast<long long>(ReflectedPowerMod(192 - 1)));
  __m128i block = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(fcs));
  size_t i = 16;
  if (n >= 128) {
    const __m128i by64 = _mm_set_epi64x(static_cast<long long>(ReflectedPowerMod(512 - 1)),
                                        static_cast<long long>(ReflectedPowerMod(576 - 1)));
    __m128i b[4] = {block, Load(data + 16), Load(data + 32), Load(data + 48)};
    for (i = 64; n - i >= 64; i += 64)
      for (int j = 0; j < 4; ++j) b[j] = _mm_xor_si128(Fold(b[j], by64), Load(data + i + 16 * j));
    block = b[0];
    for (int j = 1; j < 4; ++j) block = _mm_xor_si128(Fold(block, by16), b[j]);
  }
  for (; n - i >= 16; i += 16) block = _mm_xor_si128(Fold(block, by16), Load(data + i));
  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), block);
  return FcsUpdateSlices(FcsUpdateSlices(0, folded, sizeof folded), data + i, n - i);
}

#endif

uint16_t CalFCS(const uint8_t* data, size_t n) {
  return static_cast<uint16_t>(~ActiveFramingPath().fcs(kFcsInit, data, n));
}

bool CheckFrameFCS(const uint8_t* frame, size_t n) {
  if (n < 2) return false;
  const uint16_t fcs = CalFCS(frame, n - 2);
  return frame[n - 2] == (fcs & 0xFF) && frame[n - 1] == (fcs >> 8);
}

}  // namespace nemora
