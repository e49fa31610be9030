// What the engine's and the firmware tool's tests share: raw firmware
// images, DFU files made from them with chosen suffix fields, and files in
// the test's scratch folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fennic::test {

// The default radio's identity (btworld::Firmware).
constexpr uint16_t kRadioVendor = 0x0A12;
constexpr uint16_t kRadioProduct = 0x0001;

std::vector<uint8_t> RawImage(size_t size, uint8_t seed = 1);

struct SuffixFields {
  uint16_t device = 0x0200;
  uint16_t product = kRadioProduct;
  uint16_t vendor = kRadioVendor;
  uint16_t dfu = 0x0100;
  const char* signature = "UFD";
  uint8_t length = 16;
};
// The image with a suffix of these fields and the right CRC.
std::vector<uint8_t> WithSuffix(std::vector<uint8_t> image, const SuffixFields& fields = {});

// <scratch folder>/<name>.
std::string ScratchPath(const std::string& name);
// Writes the bytes and returns the path.
std::string WriteScratchFile(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace fennic::test
