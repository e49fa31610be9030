// Escaping and unescaping of record text values.
#include "escaped_text.h"

#include <cstring>

namespace osif {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

size_t CutAtCharacter(const char* text, size_t length, size_t bytes) {
  if (bytes >= length) return length;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return bytes;
}

void CopyField(char* field, size_t capacity, const std::string& text) {
  if (capacity == 0) return;
  const size_t n = CutAtCharacter(text.data(), text.size(), capacity - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace osif

void osif_AppendValue(char* field, const char* text, size_t capacity, bool separator) {
  std::string value = text ? text : "";
  value = osif::ReplaceAll(value, "\\", "\\\\");
  value = osif::ReplaceAll(value, ";", "\\;");
  value = osif::ReplaceAll(value, "\r\n", "=0D=0A=\n");
  const size_t used = std::strlen(field);
  const size_t reserve = separator ? 2 : 1;
  if (used + reserve > capacity) return;
  const size_t room = capacity - used - reserve;
  const size_t n = osif::CutAtCharacter(value.data(), value.size(), room);
  std::memcpy(field + used, value.data(), n);
  size_t end = used + n;
  if (separator) field[end++] = ';';
  field[end] = '\0';
}

const char* osif_NextComponent(const char* position, std::string& out) {
  out.clear();
  const char* p = position;
  while (*p && *p != ';') {
    if (*p == '\\' && (p[1] == ';' || p[1] == '\\')) {
      out.push_back(p[1]);
      p += 2;
    } else {
      out.push_back(*p++);
    }
  }
  out = osif::ReplaceAll(out, "=0D=0A", "\r\n");
  return *p == ';' ? p + 1 : p;
}

const char* osif_CopyToken(char* out, size_t capacity, const char* position, const char* stops) {
  size_t n = 0;
  const char* p = position;
  while (*p) {
    if (*p == '\\' && (p[1] == ';' || p[1] == '\\')) {
      if (n + 1 < capacity) out[n++] = p[1];  // needs two places: the character and the NUL
      p += 2;
      continue;
    }
    if (std::strchr(stops, *p)) break;
    if (n + 1 < capacity) out[n++] = *p;
    ++p;
  }
  if (capacity) out[n] = '\0';
  return p;
}
