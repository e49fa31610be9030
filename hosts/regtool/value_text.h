// Value data as text: type names, the data a person types for each type,
// and the form a value is shown in.
//
//   REG_SZ, REG_EXPAND_SZ   text (stored with its NUL)
//   REG_MULTI_SZ            texts separated by the two characters \0
//   REG_DWORD               decimal or 0x hex in, 0x%08x out
//   REG_BINARY              hex digits, two per byte
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace regtool {

// Null for a type name the tool does not write.
std::optional<uint32_t> ParseTypeName(std::string_view name);
// "REG_SZ", ..., or "REG_0x%x" for a type without a name.
std::string TypeName(uint32_t type);

// The bytes to store for `text` typed as `type`; null with `error` set
// when the text does not fit the type.
std::optional<std::vector<uint8_t>> ParseData(uint32_t type, std::string_view text, std::string& error);

// The data as it is shown after the type name.
std::string FormatData(uint32_t type, std::span<const uint8_t> data);

}  // namespace regtool
