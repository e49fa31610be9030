// The DFU suffix reader and its CRC (slicing by sixteen bytes, so a large
// image costs little more than reading it).
#include "dfu_suffix.h"

#include <array>

namespace fennic {
namespace {

constexpr size_t kSlices = 16;
using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (size_t s = 1; s < kSlices; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint32_t DfuCrc(uint32_t crc, std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  while (n >= kSlices) {
    const uint32_t a = Le32(p) ^ crc;
    const uint32_t b = Le32(p + 4);
    const uint32_t c = Le32(p + 8);
    const uint32_t d = Le32(p + 12);
    crc = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^
          kTables[12][a >> 24] ^ kTables[11][b & 0xFF] ^ kTables[10][(b >> 8) & 0xFF] ^
          kTables[9][(b >> 16) & 0xFF] ^ kTables[8][b >> 24] ^ kTables[7][c & 0xFF] ^
          kTables[6][(c >> 8) & 0xFF] ^ kTables[5][(c >> 16) & 0xFF] ^ kTables[4][c >> 24] ^
          kTables[3][d & 0xFF] ^ kTables[2][(d >> 8) & 0xFF] ^ kTables[1][(d >> 16) & 0xFF] ^
          kTables[0][d >> 24];
    p += kSlices;
    n -= kSlices;
  }
  while (n--) crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

SuffixCheck ReadDfuSuffix(std::span<const uint8_t> tail, uint64_t fileSize) {
  SuffixCheck check;
  if (fileSize < kSuffixLength || tail.size() < kSuffixLength) {
    check.error = SuffixError::too_short;
    return check;
  }
  const uint8_t* s = tail.data() + tail.size() - kSuffixLength;
  DfuSuffix& f = check.suffix;
  f.bcdDevice = Le16(s);
  f.idProduct = Le16(s + 2);
  f.idVendor = Le16(s + 4);
  f.bcdDFU = Le16(s + 6);
  f.bLength = s[11];
  f.dwCRC = Le32(s + 12);
  if (s[8] != 'U' || s[9] != 'F' || s[10] != 'D') {
    check.error = SuffixError::bad_signature;
  } else if (f.bLength < kSuffixLength || f.bLength > fileSize) {
    check.error = SuffixError::bad_length;
  } else if (f.bcdDFU != kDfuVersion && f.bcdDFU != kDfuSeVersion) {
    check.error = SuffixError::bad_version;
  }
  return check;
}

SuffixCheck CheckDfuFile(std::span<const uint8_t> file) {
  SuffixCheck check = ReadDfuSuffix(file, file.size());
  if (check.ok() && DfuCrc(kCrcStart, file.first(file.size() - 4)) != check.suffix.dwCRC) {
    check.error = SuffixError::bad_crc;
  }
  return check;
}

}  // namespace fennic
