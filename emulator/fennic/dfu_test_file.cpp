// The tests' DFU files.
#include "dfu_test_file.h"

#include <cstdlib>
#include <fstream>

#include "dfu_suffix.h"

namespace fennic::test {

std::vector<uint8_t> RawImage(size_t size, uint8_t seed) {
  std::vector<uint8_t> image(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : image) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return image;
}

std::vector<uint8_t> WithSuffix(std::vector<uint8_t> image, const SuffixFields& f) {
  auto le16 = [&](uint16_t v) {
    image.push_back(static_cast<uint8_t>(v));
    image.push_back(static_cast<uint8_t>(v >> 8));
  };
  le16(f.device);
  le16(f.product);
  le16(f.vendor);
  le16(f.dfu);
  for (int i = 0; i < 3; ++i) image.push_back(static_cast<uint8_t>(f.signature[i]));
  image.push_back(f.length);
  const uint32_t crc = DfuCrc(kCrcStart, image);
  for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return image;
}

std::string ScratchPath(const std::string& name) { return std::string(std::getenv("SUITE_TEST_DIR")) + "/" + name; }

std::string WriteScratchFile(const std::string& name, std::span<const uint8_t> bytes) {
  const std::string path = ScratchPath(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace fennic::test
