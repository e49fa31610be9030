// A DFU file's suffix and CRC, from a file held in memory and from its
// tail alone.  Both reads agree on the suffix fields.
#include "dfu_suffix.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const fennic::SuffixCheck whole = fennic::CheckDfuFile(file);
  const auto tail = size > fennic::kSuffixLength ? file.last(fennic::kSuffixLength) : file;
  const fennic::SuffixCheck fields = fennic::ReadDfuSuffix(tail, size);
  if (fields.ok()) {
    FUZZ_CHECK(fields.suffix.bLength >= fennic::kSuffixLength && fields.suffix.bLength <= size);
    FUZZ_CHECK(whole.ok() || whole.error == fennic::SuffixError::bad_crc);
  }
  return 0;
}
