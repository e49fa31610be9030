// Port names in the installer library's answers: "COM%d".
#pragma once

#include <cstddef>

namespace marquell {

// Port names a caller can be handed: COM1 .. COM256.
inline constexpr int kMaxComNumber = 256;

// The number after the first "COM" in text[0 .. length) (which need not
// be NUL-terminated), or 0 when there is none or it is out of range.
// `consumed` gets the offset just past the NUL that ends the string the
// name was found in (or `length`).
int FindComNumber(const char* text, size_t length, size_t* consumed = nullptr);

}  // namespace marquell
