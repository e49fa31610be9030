// Readers and encoders of the store's values (see store_values.h).
#include "store_values.h"

#include <algorithm>

namespace btstore {

std::optional<uint32_t> ReadDword(DWORD type, std::span<const uint8_t> data) {
  if (type != REG_DWORD || data.size() != 4) return std::nullopt;
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
         static_cast<uint32_t>(data[3]) << 24;
}

std::optional<std::string> ReadText(DWORD type, std::span<const uint8_t> data, DWORD expectedType, size_t capacity) {
  if (type != expectedType) return std::nullopt;
  const auto nul = std::find(data.begin(), data.end(), uint8_t{0});
  const size_t length = static_cast<size_t>(nul - data.begin());
  // The text and its terminator must fit the field.
  if (length + 1 > capacity) return std::nullopt;
  return std::string(data.begin(), nul);
}

std::array<uint8_t, 4> EncodeDword(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> EncodeText(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace btstore
