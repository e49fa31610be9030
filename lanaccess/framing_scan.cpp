// The byte-level inner loops of framing, in two forms: a portable one that
// tests eight bytes at a time in a machine word, and an x86-64 one that
// classifies, expands and compacts sixteen bytes at a time with shuffles.
// ActiveFramingPath picks the fastest the CPU runs, once.
#include <bit>
#include <cstring>
#include <type_traits>

#include "nemora.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define NEMORA_HAVE_SSSE3 1
#endif

namespace nemora {
namespace {

// ---- Portable --------------------------------------------------------------

using Word = std::conditional_t<sizeof(void*) >= 8, uint64_t, uint32_t>;
constexpr Word kOnes = ~Word{0} / 0xFF;  // 0x0101...
constexpr Word kLow7 = kOnes * 0x7F;

// The high bit of each byte of x that is zero, and of no other (exact, so
// the first marked byte is the first zero one on either byte order).
constexpr Word ZeroBytes(Word x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }

Word LoadWord(const uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Index of the first byte marked in a ZeroBytes result.
size_t FirstMarked(Word marks) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<size_t>(std::countr_zero(marks)) / 8;
  return static_cast<size_t>(std::countl_zero(marks)) / 8;
}

// Bytes that may need an escape: flag, escape, and under a nonzero ACCM
// every control character (the exact bit is looked up per byte).
Word Candidates(Word w, bool controls) {
  Word marks = ZeroBytes(w ^ (kOnes * kFlag)) | ZeroBytes(w ^ (kOnes * kEscape));
  if (controls) marks |= ZeroBytes(w & (kOnes * 0xE0));
  return marks;
}

bool NeedsEscape(uint8_t b, uint32_t accm) {
  return b == kFlag || b == kEscape || (b < 0x20 && ((accm >> b) & 1u));
}

// One byte as the byte loop stuffs it.
inline size_t StuffByte(uint8_t* out, uint8_t b, uint32_t accm) {
  if (!NeedsEscape(b, accm)) {
    *out = b;
    return 1;
  }
  out[0] = kEscape;
  out[1] = b ^ kEscapeXor;
  return 2;
}

size_t StuffPortable(uint8_t* out, const uint8_t* in, size_t n, uint32_t accm) {
  const bool controls = accm != 0;
  size_t o = 0, i = 0;
  while (i < n) {
    // Words without a candidate are copied whole; a word with one up to it.
    while (n - i >= sizeof(Word)) {
      const Word marks = Candidates(LoadWord(in + i), controls);
      const size_t run = marks ? FirstMarked(marks) : sizeof(Word);
      std::memcpy(out + o, in + i, run);
      o += run;
      i += run;
      if (marks) break;
    }
    if (i < n) o += StuffByte(out + o, in[i++], accm);
  }
  return o;
}

size_t DeframeRunPortable(FrameContext* frame, const uint8_t* p, size_t n) {
  size_t i = 0;
  size_t length = frame->length;
  while (n - i >= sizeof(Word) && length + sizeof(Word) <= kFrameBufferSize) {
    const Word marks = Candidates(LoadWord(p + i), false);
    const size_t take = marks ? FirstMarked(marks) : sizeof(Word);
    std::memcpy(frame->frame + length, p + i, take);
    length += take;
    i += take;
    if (marks) break;
  }
  frame->length = static_cast<uint16_t>(length);
  return i;
}

#ifdef NEMORA_HAVE_SSSE3

// ---- SSSE3 and SSE4.2 -----------------------------------------------------------------

struct Shuffle {
  alignas(16) uint8_t index[16];
};

// kExpand[m]: eight source bytes (0-7) and the escape byte (at 8) laid out
// so that every byte whose bit is set in m is preceded by an escape.
constexpr std::array<Shuffle, 256> MakeExpand() {
  std::array<Shuffle, 256> table{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned o = 0;
    for (uint8_t b = 0; b < 8; ++b) {
      if ((m >> b) & 1) table[m].index[o++] = 8;
      table[m].index[o++] = b;
    }
    while (o < 16) table[m].index[o++] = 0x80;
  }
  return table;
}

// kCompact[k]: the source bytes (0-7) whose bit is set in k, in order.
constexpr std::array<std::array<uint8_t, 8>, 256> MakeCompact() {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (unsigned k = 0; k < 256; ++k) {
    unsigned o = 0;
    for (uint8_t b = 0; b < 8; ++b)
      if ((k >> b) & 1) table[k][o++] = b;
    while (o < 8) table[k][o++] = 0x80;
  }
  return table;
}

alignas(64) constexpr auto kExpand = MakeExpand();
alignas(64) constexpr auto kCompact = MakeCompact();

// A byte needs an escape when the bits its low and its high nibble select
// meet: bit 0 for 0x00-0x0F and bit 1 for 0x10-0x1F under the ACCM, bit 2
// for 0x7D and 0x7E.
struct Classifier {
  __m128i low, high;
};

// Built once per ACCM and thread: the map is per link and rarely changes.
__attribute__((target("ssse3,sse4.2,popcnt"))) Classifier ClassifierFor(uint32_t accm) {
  thread_local struct {
    bool valid = false;
    uint32_t accm = 0;
    alignas(16) uint8_t low[16] = {};
  } cache;
  if (!cache.valid || cache.accm != accm) {
    for (unsigned b = 0; b < 16; ++b)
      cache.low[b] = static_cast<uint8_t>(((accm >> b) & 1u) | ((accm >> (16 + b)) & 1u) << 1 |
                                          (b == (kEscape & 0x0F) || b == (kFlag & 0x0F) ? 4u : 0u));
    cache.accm = accm;
    cache.valid = true;
  }
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(cache.low)),
          _mm_setr_epi8(1, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0)};
}

__attribute__((target("ssse3,sse4.2,popcnt"))) inline __m128i EscapeLanes(const Classifier& c, __m128i v) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_shuffle_epi8(c.low, _mm_and_si128(v, nibble));
  const __m128i hi = _mm_shuffle_epi8(c.high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
  return _mm_xor_si128(_mm_cmpeq_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128()), _mm_set1_epi8(-1));
}

// Eight bytes (the low half of x, escaped bytes already XORed) expanded
// to 8 + popcount(m).
__attribute__((target("ssse3,sse4.2,popcnt"))) inline void ExpandHalf(uint8_t* out, __m128i x, unsigned m) {
  const __m128i source = _mm_unpacklo_epi64(x, _mm_set1_epi8(static_cast<char>(kEscape)));
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kExpand[m].index));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, shuffle));
}

// `out` has room for 2n bytes: each store writes past its own output by
// at most the number of unescaped bytes it holds, which that room covers.
__attribute__((target("ssse3,sse4.2,popcnt"))) size_t StuffSsse3(uint8_t* out, const uint8_t* in, size_t n, uint32_t accm) {
  const Classifier c = ClassifierFor(accm);
  const __m128i xorEscaped = _mm_set1_epi8(kEscapeXor);
  const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscape));
  size_t o = 0, i = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i lanes = EscapeLanes(c, v);
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(lanes));
    if (m == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
      o += 16;
      continue;
    }
    const __m128i x = _mm_xor_si128(v, _mm_and_si128(lanes, xorEscaped));
    if (m == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(escape, x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 16), _mm_unpackhi_epi8(escape, x));
      o += 32;
      continue;
    }
    ExpandHalf(out + o, x, m & 0xFF);
    ExpandHalf(out + o + 8 + static_cast<size_t>(std::popcount(m & 0xFFu)), _mm_srli_si128(x, 8), m >> 8);
    o += 16 + static_cast<size_t>(std::popcount(m));
  }
  for (; i < n; ++i) o += StuffByte(out + o, in[i], accm);
  return o;
}

// Sixteen bytes at a time up to the next flag: escapes are dropped and the
// byte after each is XORed, which is what the byte loop does with them.  A
// block with an escaped escape, or one that ends on an escape, is left to
// the byte loop.
__attribute__((target("ssse3,sse4.2,popcnt"))) size_t DeframeRunSsse3(FrameContext* frame, const uint8_t* p, size_t n) {
  const __m128i flag = _mm_set1_epi8(static_cast<char>(kFlag));
  const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscape));
  const __m128i xorEscaped = _mm_set1_epi8(kEscapeXor);
  uint8_t* out = frame->frame;
  size_t length = frame->length;
  size_t i = 0;
  while (i < n && length + 16 <= kFrameBufferSize) {
    __m128i v;
    if (n - i >= 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    } else {
      // The last few bytes, with flags after them to end the run there.
      alignas(16) uint8_t last[16];
      std::memset(last, kFlag, sizeof last);
      std::memcpy(last, p + i, n - i);
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
    }
    const unsigned flags = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, flag)));
    const __m128i escLanes = _mm_cmpeq_epi8(v, escape);
    unsigned escapes = static_cast<unsigned>(_mm_movemask_epi8(escLanes));
    if (flags == 0 && escapes == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), v);
      length += 16;
      i += 16;
      continue;
    }
    if (flags == 0 && escapes == 0x5555) {
      // Every other byte escaped (runs of control characters, zeros under
      // ACCM all): the odd bytes, unescaped, two blocks at a time.
      __m128i odd = _mm_srli_epi16(v, 8);
      if (n - i >= 32 && length + 16 <= kFrameBufferSize) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(w, flag)) == 0 &&
            _mm_movemask_epi8(_mm_cmpeq_epi8(w, escape)) == 0x5555) {
          odd = _mm_packus_epi16(odd, _mm_srli_epi16(w, 8));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), _mm_xor_si128(odd, xorEscaped));
          length += 16;
          i += 32;
          continue;
        }
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length), _mm_xor_si128(_mm_packus_epi16(odd, odd), xorEscaped));
      length += 8;
      i += 16;
      continue;
    }
    unsigned valid = flags ? static_cast<unsigned>(std::countr_zero(flags)) : 16u;
    escapes &= (1u << valid) - 1;
    if (valid == 0 || (escapes & (escapes >> 1))) break;
    // An escape on the last byte is left for the byte loop with its byte.
    const bool stop = flags || (escapes >> (valid - 1)) & 1u;
    if ((escapes >> (valid - 1)) & 1u) escapes &= ~(1u << --valid);
    if (valid == 0) break;
    const unsigned inside = (1u << valid) - 1;
    const __m128i x = _mm_xor_si128(v, _mm_and_si128(_mm_slli_si128(escLanes, 1), xorEscaped));
    const unsigned keep = ~escapes & inside;
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact[keep & 0xFF].data()));
    const __m128i hi = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact[keep >> 8].data())),
                                    _mm_set1_epi8(8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length), _mm_shuffle_epi8(x, lo));
    length += static_cast<size_t>(std::popcount(keep & 0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length), _mm_shuffle_epi8(x, hi));
    length += static_cast<size_t>(std::popcount(keep >> 8));
    i += valid;
    if (stop) break;
  }
  frame->length = static_cast<uint16_t>(length);
  return i;
}

#endif  // NEMORA_HAVE_SSSE3

// ---- The byte loop ---------------------------------------------------------

uint16_t FcsUpdateBytes(uint16_t fcs, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) fcs = static_cast<uint16_t>((fcs >> 8) ^ fcstab[(fcs ^ data[i]) & 0xFF]);
  return fcs;
}

size_t StuffBytes(uint8_t* out, const uint8_t* in, size_t n, uint32_t accm) {
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) o += StuffByte(out + o, in[i], accm);
  return o;
}

// Leaves every byte to the deframer's own loop.
size_t NoRun(FrameContext*, const uint8_t*, size_t) { return 0; }

constexpr FramingPath kPaths[] = {
#ifdef NEMORA_HAVE_SSSE3
    {"sse4.2-clmul", FcsUpdateClmul, StuffSsse3, DeframeRunSsse3},
#endif
    {"portable", FcsUpdateSlices, StuffPortable, DeframeRunPortable},
    {"bytes", FcsUpdateBytes, StuffBytes, NoRun},
};

bool Runs(const FramingPath& path) {
#ifdef NEMORA_HAVE_SSSE3
  if (path.stuff == StuffSsse3)
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("pclmul");
#endif
  return path.stuff != nullptr;
}

}  // namespace

std::span<const FramingPath> FramingPaths() {
  static const std::span<const FramingPath> runnable = [] {
    size_t first = 0;
    while (!Runs(kPaths[first])) ++first;
    return std::span<const FramingPath>(kPaths).subspan(first);
  }();
  return runnable;
}

const FramingPath& ActiveFramingPath() {
  static const FramingPath& active = FramingPaths().front();
  return active;
}

}  // namespace nemora
