// The DFU file suffix: the 16 bytes at the end of a DFU file that name the
// device the image is for and carry a CRC over the rest of the file.
//
//   offset from the end  field
//   -16  bcdDevice   (little-endian 16 bits; 0xFFFF: any)
//   -14  idProduct   (0xFFFF: any)
//   -12  idVendor    (0xFFFF: any)
//   -10  bcdDFU      0x0100 (DFU 1.0/1.1) or 0x011A (DfuSe)
//    -8  ucDfuSignature "UFD"
//    -5  bLength     the suffix's length, at least 16
//    -4  dwCRC       CRC-32 (reflected, polynomial 0xEDB88320, starting
//                    from 0xFFFFFFFF, no final inversion) over every byte
//                    of the file before dwCRC
//
// Everything here works on byte buffers and reads nothing outside them, so
// a fuzz target can drive it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fennic {

constexpr size_t kSuffixLength = 16;
constexpr uint16_t kDfuVersion = 0x0100;
constexpr uint16_t kDfuSeVersion = 0x011A;
constexpr uint16_t kAnyId = 0xFFFF;
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

struct DfuSuffix {
  uint16_t bcdDevice = 0;
  uint16_t idProduct = 0;
  uint16_t idVendor = 0;
  uint16_t bcdDFU = 0;
  uint8_t bLength = 0;
  uint32_t dwCRC = 0;
};

enum class SuffixError {
  none,
  too_short,      // fewer bytes than a suffix
  bad_signature,  // no "UFD": the file has no suffix
  bad_length,     // bLength below 16 or beyond the file
  bad_version,    // bcdDFU neither 0x0100 nor 0x011A
  bad_crc,
};

struct SuffixCheck {
  SuffixError error = SuffixError::none;
  DfuSuffix suffix;
  bool ok() const { return error == SuffixError::none; }
};

// The suffix fields of a file of `fileSize` bytes, from `tail`: the file's
// last bytes (all of it when it is shorter than a suffix).  The CRC is not
// checked here; the caller streams the file through DfuCrc.
SuffixCheck ReadDfuSuffix(std::span<const uint8_t> tail, uint64_t fileSize);

// The whole check of a file held in memory: suffix fields and CRC.
SuffixCheck CheckDfuFile(std::span<const uint8_t> file);

// The running CRC: start from kCrcStart, feed the bytes in order; the
// result compares with dwCRC as it stands.
uint32_t DfuCrc(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace fennic
