// Escaped record text: structured values read component by component,
// bounded tokens, and text appended to a field with its escapes.  The
// first byte is the field's capacity; the rest is the text, NUL-ended as
// the records hold it.
#include <string>
#include <vector>

#include "escaped_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const size_t capacity = 1 + in.Byte();
  const auto rest = in.Rest();
  const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());

  std::string component;
  const char* p = text.c_str();
  for (int i = 0; i < 64 && *p; ++i) {
    const char* next = osif_NextComponent(p, component);
    FUZZ_CHECK(next > p && next <= text.c_str() + text.size());
    p = next;
  }

  std::vector<char> token(capacity);
  const char* stop = osif_CopyToken(token.data(), capacity, text.c_str(), ";:,");
  FUZZ_CHECK(stop >= text.c_str() && stop <= text.c_str() + text.size());
  FUZZ_CHECK(std::char_traits<char>::length(token.data()) < capacity);

  std::vector<char> field(capacity, '\0');
  osif_AppendValue(field.data(), text.c_str(), capacity, true);
  osif_AppendValue(field.data(), text.c_str(), capacity, false);
  FUZZ_CHECK(std::char_traits<char>::length(field.data()) < capacity);

  std::vector<char> copy(capacity);
  osif::CopyField(copy.data(), capacity, text);
  FUZZ_CHECK(osif::CutAtCharacter(text.c_str(), text.size(), capacity) <= capacity);
  return 0;
}
