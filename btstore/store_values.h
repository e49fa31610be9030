// The store's values as bytes: readers that take what the registry handed
// back (its type and its bytes) and give a field or nothing, and the
// encoders the writers use.  Readers are pure functions on a byte buffer:
// a value of the wrong type or size gives nothing and is never read past.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BtConfigStore.h"
#include "windows.h"

namespace btstore {

using BdAddr = std::array<uint8_t, btconfig::kAddressSize>;
using DevClass = std::array<uint8_t, btconfig::kClassSize>;
using Features = std::array<uint8_t, btconfig::kFeaturesSize>;
using LinkKey = std::array<uint8_t, btconfig::kLinkKeySize>;
static_assert(sizeof(BdAddr) == 6 && sizeof(DevClass) == 3 && sizeof(Features) == 8 && sizeof(LinkKey) == 16);

// A fixed-size REG_BINARY value: exactly N bytes.
template <size_t N>
std::optional<std::array<uint8_t, N>> ReadFixedBinary(DWORD type, std::span<const uint8_t> data) {
  if (type != REG_BINARY || data.size() != N) return std::nullopt;
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = data[i];
  return out;
}

inline std::optional<BdAddr> ReadAddress(DWORD type, std::span<const uint8_t> data) { return ReadFixedBinary<6>(type, data); }
inline std::optional<DevClass> ReadClass(DWORD type, std::span<const uint8_t> data) { return ReadFixedBinary<3>(type, data); }
inline std::optional<Features> ReadFeatures(DWORD type, std::span<const uint8_t> data) { return ReadFixedBinary<8>(type, data); }
inline std::optional<LinkKey> ReadLinkKey(DWORD type, std::span<const uint8_t> data) { return ReadFixedBinary<16>(type, data); }

// A REG_DWORD of exactly 4 bytes, little-endian.
std::optional<uint32_t> ReadDword(DWORD type, std::span<const uint8_t> data);

// A text of `expectedType` (REG_SZ, or REG_BINARY for the names the stack
// stores as bytes) that fits `capacity` bytes with its NUL; the text ends
// at the first NUL or at the end of the data.
std::optional<std::string> ReadText(DWORD type, std::span<const uint8_t> data, DWORD expectedType, size_t capacity);

// Encoders: a DWORD as 4 little-endian bytes; a text with its NUL.
std::array<uint8_t, 4> EncodeDword(uint32_t value);
std::vector<uint8_t> EncodeText(const std::string& text);

// `text` cut to at most `maxBytes` bytes without splitting a UTF-8
// character.
std::string CutUtf8(const std::string& text, size_t maxBytes);

}  // namespace btstore
