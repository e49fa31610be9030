// The value decodings of content lines on their own: quoted-printable,
// base64 and the charset conversion to UTF-8 (the first byte picks the
// charset).  What converts is UTF-8.
#include <string>
#include <string_view>

#include "content_lines.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kCharsets[] = {"UTF-8", "ISO-8859-1", "WINDOWS-1252", "SHIFT_JIS", "UTF-16", "NO-SUCH"};
  fuzz::Input in(data, size);
  const char* charset = kCharsets[in.Byte() % std::size(kCharsets)];
  const auto rest = in.Rest();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

  (void)notessync::DecodeQuotedPrintable(text);
  std::string decoded;
  (void)notessync::DecodeBase64(text, decoded);
  std::string utf8;
  if (notessync::ToUtf8(charset, text, utf8) == notessync::Conversion::Ok) FUZZ_CHECK(notessync::IsUtf8(utf8));
  return 0;
}
