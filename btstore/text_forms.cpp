// Address and GUID text (see text_forms.h).
#include "text_forms.h"

#include <cstdio>
#include <cstring>

namespace btstore {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `bytes` bytes of hex pairs at `at`, high digit first, into `out`
// (most significant first).  Stops at the end of the text or a NUL.
// Returns false when the parse ended early.
bool HexBytes(std::string_view text, size_t at, size_t bytes, uint8_t* out) {
  for (size_t i = 0; i < bytes; ++i) {
    uint8_t value = 0;
    for (size_t d = 0; d < 2; ++d) {
      const size_t pos = at + 2 * i + d;
      if (pos >= text.size() || text[pos] == '\0') return false;
      const int digit = HexDigit(text[pos]);
      value = static_cast<uint8_t>(value << 4 | (digit < 0 ? 0 : digit));
    }
    out[i] = value;
  }
  return true;
}

}  // namespace

std::string AddressText(const BdAddr& a) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

std::optional<BdAddr> ParseAddressText(std::string_view text) {
  BdAddr out{};
  size_t at = 0;
  for (size_t field = 0; field < out.size(); ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != ':') return std::nullopt;
      ++at;
    }
    unsigned value = 0;
    size_t digits = 0;
    while (at < text.size() && HexDigit(text[at]) >= 0 && digits < 2) {
      value = value << 4 | static_cast<unsigned>(HexDigit(text[at]));
      ++at;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    out[field] = static_cast<uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return out;
}

std::string GuidToText(const GUID& g) {
  char text[btconfig::kGuidTextSize];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

bool TextToGuid(std::string_view text, GUID& guid) {
  // The shape first: braces and dashes where they belong.
  if (text.size() < 38 || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
      text[24] != '-' || text[37] != '}')
    return false;
  uint8_t d1[4] = {}, d2[2] = {}, d3[2] = {};
  GUID out = guid;
  // Each field is filled as far as the digits go; a NUL ends the parse.
  const bool whole = HexBytes(text, 1, 4, d1) && HexBytes(text, 10, 2, d2) && HexBytes(text, 15, 2, d3) &&
                     HexBytes(text, 20, 2, out.Data4) && HexBytes(text, 25, 6, out.Data4 + 2);
  out.Data1 = static_cast<DWORD>(d1[0]) << 24 | static_cast<DWORD>(d1[1]) << 16 | static_cast<DWORD>(d1[2]) << 8 | d1[3];
  out.Data2 = static_cast<WORD>(d2[0] << 8 | d2[1]);
  out.Data3 = static_cast<WORD>(d3[0] << 8 | d3[1]);
  guid = out;
  return whole;
}

GUID ServiceGuid(uint32_t shortUuid) {
  return GUID{static_cast<DWORD>(shortUuid), 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}


}  // namespace btstore
