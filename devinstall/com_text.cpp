// Reading "COM%d" out of answer texts that may be damaged: every search
// stays inside the buffer, and a number too long or out of range is no
// port name.
#include "com_text.h"

#include <cstring>

namespace marquell {

int FindComNumber(const char* text, size_t length, size_t* consumed) {
  if (consumed) *consumed = length;
  if (!text) return 0;
  // The string starts here and ends at its NUL (or the end of the buffer).
  const void* nul = std::memchr(text, '\0', length);
  const size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length;
  if (consumed) *consumed = nul ? end + 1 : length;
  for (size_t i = 0; i + 3 <= end; ++i) {
    if (std::memcmp(text + i, "COM", 3) != 0) continue;
    // As "COM%d" reads it: an optional sign, then digits.
    size_t at = i + 3;
    bool negative = false;
    if (at < end && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long value = 0;
    size_t digits = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9' && value <= kMaxComNumber) {
      value = value * 10 + (text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || negative || value < 1 || value > kMaxComNumber) return 0;
    return static_cast<int>(value);
  }
  return 0;
}

}  // namespace marquell
