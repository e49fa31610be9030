// Record text fields: appending escaped Notes text, reading structured
// values component by component, copying bounded tokens.
#pragma once

#include <cstddef>
#include <string>

// Appends `text` to the NUL-terminated `field` of `capacity` bytes with
// "\", ";" and CR LF escaped; with `separator`, a ";" follows.  Never
// exceeds the field and never cuts inside a character.
void osif_AppendValue(char* field, const char* text, size_t capacity, bool separator);

// Reads the component at `position` into `out` (escapes undone, "=0D=0A"
// back to CR LF) and returns the position after its ";".
const char* osif_NextComponent(const char* position, std::string& out);

// Copies the token at `position` up to one of `stops` into `out` (at most
// capacity - 1 characters, escaped pairs undone); returns the position of
// the stop character or of the end.
const char* osif_CopyToken(char* out, size_t capacity, const char* position, const char* stops);

namespace osif {

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// The longest prefix of `text` of at most `bytes` bytes that ends on a
// character boundary.
size_t CutAtCharacter(const char* text, size_t length, size_t bytes);

// Copies `text` into a field of `capacity` bytes (cut at a character
// boundary, NUL-terminated).
void CopyField(char* field, size_t capacity, const std::string& text);

}  // namespace osif
