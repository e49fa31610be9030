// A DFU file as the firmware engine reads it: the suffix from the file's
// tail, then the CRC over everything before dwCRC.  The whole-buffer check
// and the tail-only reader agree, and the CRC fed in two pieces equals the
// CRC of the whole.
#include "dfu_suffix.h"
#include "fuzz_support.h"

using namespace fennic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const SuffixCheck whole = CheckDfuFile(file);
  const std::span<const uint8_t> tail = size < kSuffixLength ? file : file.last(kSuffixLength);
  const SuffixCheck fromTail = ReadDfuSuffix(tail, size);
  if (fromTail.ok()) {
    FUZZ_CHECK(whole.ok() || whole.error == SuffixError::bad_crc);
    FUZZ_CHECK(fromTail.suffix.bLength >= kSuffixLength && fromTail.suffix.bLength <= size);
  } else {
    FUZZ_CHECK(whole.error == fromTail.error);
  }
  if (whole.ok()) FUZZ_CHECK(whole.suffix.dwCRC == fromTail.suffix.dwCRC);

  const size_t split = size ? data[0] % (size + 1) : 0;
  FUZZ_CHECK(DfuCrc(DfuCrc(kCrcStart, file.first(split)), file.subspan(split)) == DfuCrc(kCrcStart, file));
  return 0;
}
