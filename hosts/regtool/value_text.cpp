// Conversions between value data and text.
#include "value_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "windows.h"

namespace regtool {
namespace {

struct TypeEntry {
  const char* name;
  uint32_t type;
  bool writable;
};

const TypeEntry kTypes[] = {
    {"REG_NONE", REG_NONE, false},          {"REG_SZ", REG_SZ, true},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ, true}, {"REG_BINARY", REG_BINARY, true},
    {"REG_DWORD", REG_DWORD, true},         {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN, false},
    {"REG_MULTI_SZ", REG_MULTI_SZ, true},   {"REG_QWORD", REG_QWORD, false},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(std::span<const uint8_t> data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Text up to the first NUL, or all of it when it was stored without one.
std::string Text(std::span<const uint8_t> data) {
  if (data.empty()) return {};  // an empty value has no buffer to scan
  const auto* begin = reinterpret_cast<const char*>(data.data());
  return std::string(begin, strnlen(begin, data.size()));
}

}  // namespace

std::optional<uint32_t> ParseTypeName(std::string_view name) {
  for (const TypeEntry& t : kTypes)
    if (t.writable && name.size() == std::strlen(t.name) && strncasecmp(name.data(), t.name, name.size()) == 0)
      return t.type;
  return std::nullopt;
}

std::string TypeName(uint32_t type) {
  for (const TypeEntry& t : kTypes)
    if (t.type == type) return t.name;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "REG_0x%x", type);
  return buffer;
}

std::optional<std::vector<uint8_t>> ParseData(uint32_t type, std::string_view text, std::string& error) {
  std::vector<uint8_t> bytes;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      bytes.assign(text.begin(), text.end());
      bytes.push_back(0);
      return bytes;
    case REG_MULTI_SZ: {
      size_t start = 0;
      while (true) {
        const size_t sep = text.find("\\0", start);
        const std::string_view item = text.substr(start, sep == std::string_view::npos ? text.npos : sep - start);
        bytes.insert(bytes.end(), item.begin(), item.end());
        bytes.push_back(0);
        if (sep == std::string_view::npos) break;
        start = sep + 2;
      }
      bytes.push_back(0);
      return bytes;
    }
    case REG_DWORD: {
      const std::string digits(text);
      const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
      char* end = nullptr;
      errno = 0;
      const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
      if (digits.empty() || digits[0] == '-' || digits[0] == '+' || *end || errno || value > 0xFFFFFFFFull) {
        error = "REG_DWORD data must be a number from 0 to 4294967295 (decimal or 0x hex): \"" + digits + "\"";
        return std::nullopt;
      }
      const auto v = static_cast<uint32_t>(value);
      return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 24)};
    }
    case REG_BINARY:
      if (text.size() % 2) {
        error = "REG_BINARY data must be pairs of hex digits: \"" + std::string(text) + "\"";
        return std::nullopt;
      }
      for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
          error = "REG_BINARY data must be pairs of hex digits: \"" + std::string(text) + "\"";
          return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
      }
      return bytes;
    default:
      error = "cannot write values of type " + TypeName(type);
      return std::nullopt;
  }
}

std::string FormatData(uint32_t type, std::span<const uint8_t> data) {
  char buffer[32];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return Text(data);
    case REG_MULTI_SZ: {
      std::string out;
      size_t start = 0;
      while (start < data.size() && data[start] != 0) {
        const std::string item = Text(data.subspan(start));
        if (!out.empty()) out += "\\0";
        out += item;
        start += item.size() + 1;
      }
      return out;
    }
    case REG_DWORD:
      if (data.size() != 4) break;
      std::snprintf(buffer, sizeof buffer, "0x%08x",
                    static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24));
      return buffer;
    case REG_QWORD:
      if (data.size() != 8) break;
      {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | data[static_cast<size_t>(i)];
        std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(v));
      }
      return buffer;
    default:
      break;
  }
  return Hex(data);
}

}  // namespace regtool
