// The suffix reader and its CRC on byte buffers.
#include "dfu_suffix.h"

#include <gtest/gtest.h>

#include <string_view>

#include "dfu_test_file.h"

namespace fennic {
namespace {

using test::SuffixFields;
using test::WithSuffix;

TEST(DfuCrc, IsTheReflectedCrc32WithoutTheFinalInversion) {
  // CRC-32 of "123456789" is 0xCBF43926; the suffix keeps it uninverted.
  constexpr std::string_view kCheck = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(kCheck.data());
  EXPECT_EQ(DfuCrc(kCrcStart, {bytes, kCheck.size()}), ~0xCBF43926u);
  // Fed in pieces of every split, the value is the same (the 8-byte path
  // and the byte path agree).
  const std::vector<uint8_t> image = test::RawImage(100);
  const uint32_t whole = DfuCrc(kCrcStart, image);
  for (size_t split = 0; split <= image.size(); split += 7) {
    const std::span<const uint8_t> all(image);
    EXPECT_EQ(DfuCrc(DfuCrc(kCrcStart, all.first(split)), all.subspan(split)), whole) << split;
  }
}

TEST(DfuSuffix, ReadsTheFieldsOfAGoodFile) {
  const auto file = WithSuffix(test::RawImage(40), {.device = 0x0123, .product = 0x4567, .vendor = 0x89AB});
  const SuffixCheck check = CheckDfuFile(file);
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check.suffix.bcdDevice, 0x0123);
  EXPECT_EQ(check.suffix.idProduct, 0x4567);
  EXPECT_EQ(check.suffix.idVendor, 0x89AB);
  EXPECT_EQ(check.suffix.bcdDFU, kDfuVersion);
  EXPECT_EQ(check.suffix.bLength, 16);
  // The tail alone gives the same fields.
  EXPECT_TRUE(ReadDfuSuffix(std::span<const uint8_t>(file).last(kSuffixLength), file.size()).ok());
}

TEST(DfuSuffix, RefusesEachBrokenField) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    SuffixError error;
  };
  auto flipped = WithSuffix(test::RawImage(40));
  flipped[3] ^= 0x01;
  const std::vector<Case> cases = {
      {"empty", {}, SuffixError::too_short},
      {"one byte", {0x55}, SuffixError::too_short},
      {"fifteen bytes", std::vector<uint8_t>(15, 'U'), SuffixError::too_short},
      {"no suffix", test::RawImage(64), SuffixError::bad_signature},
      {"signature", WithSuffix(test::RawImage(40), {.signature = "DFU"}), SuffixError::bad_signature},
      {"length below 16", WithSuffix(test::RawImage(40), {.length = 15}), SuffixError::bad_length},
      {"length beyond the file", WithSuffix(test::RawImage(40), {.length = 57}), SuffixError::bad_length},
      {"bcdDFU", WithSuffix(test::RawImage(40), {.dfu = 0x0110}), SuffixError::bad_version},
      {"one byte flipped", flipped, SuffixError::bad_crc},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckDfuFile(c.file).error, c.error) << c.name;
  // A suffix as long as the whole file, and a DfuSe suffix, pass.
  EXPECT_TRUE(CheckDfuFile(WithSuffix(test::RawImage(40), {.length = 56})).ok());
  EXPECT_TRUE(CheckDfuFile(WithSuffix(test::RawImage(40), {.dfu = kDfuSeVersion})).ok());
}

TEST(DfuSuffix, ReadsOnlyTheBufferItIsGiven) {
  // A good file followed by more bytes in memory: the reader sees the
  // buffer's end, not the file's, so the view ending early has no suffix.
  auto file = WithSuffix(test::RawImage(40));
  const std::span<const uint8_t> shorter = std::span<const uint8_t>(file).first(file.size() - 1);
  EXPECT_FALSE(CheckDfuFile(shorter).ok());
  // A tail shorter than a suffix, whatever size the file claims.
  EXPECT_EQ(ReadDfuSuffix(std::span<const uint8_t>(file).last(8), file.size()).error, SuffixError::too_short);
}

}  // namespace
}  // namespace fennic
