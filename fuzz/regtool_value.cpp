// Value data as text, both ways: what a person types for a type (the first
// byte picks it), and the form stored bytes are shown in.  Typed data that
// parses shows as text that parses to the same bytes, for the types whose
// text form is exact (numbers and binary).
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "value_text.h"
#include "windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint32_t kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_NONE, 0x1234};
  fuzz::Input in(data, size);
  const uint32_t type = kTypes[in.Byte() % std::size(kTypes)];
  const auto rest = in.Rest();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

  (void)regtool::ParseTypeName(text);
  (void)regtool::TypeName(type);
  (void)regtool::FormatData(type, rest);
  std::string error;
  if (auto bytes = regtool::ParseData(type, text, error)) {
    const std::string shown = regtool::FormatData(type, *bytes);
    if (type == REG_DWORD || type == REG_BINARY) {
      auto again = regtool::ParseData(type, shown, error);
      FUZZ_CHECK(again && *again == *bytes);
    }
  }
  return 0;
}
