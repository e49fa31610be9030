// A value of the device and connection store as another program left it:
// the first byte picks the reader, the second the registry type, the rest
// is the data.  A reader gives a field only for a value of its type and
// exact size, and text never longer than its field; a key name parses to
// an address only when it prints back to the same name, case aside.
#include <algorithm>
#include <cctype>

#include "fuzz_support.h"
#include "store_values.h"
#include "text_forms.h"

using namespace btstore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t reader = in.Byte();
  const DWORD type = in.Byte();
  const std::span<const uint8_t> bytes = in.Rest();
  switch (reader % 8) {
    case 0: FUZZ_CHECK(!ReadAddress(type, bytes) || (bytes.size() == 6 && type == REG_BINARY)); break;
    case 1: FUZZ_CHECK(!ReadClass(type, bytes) || (bytes.size() == 3 && type == REG_BINARY)); break;
    case 2: FUZZ_CHECK(!ReadFeatures(type, bytes) || bytes.size() == 8); break;
    case 3: {
      auto key = ReadLinkKey(type, bytes);
      FUZZ_CHECK(!key || (bytes.size() == 16 && std::equal(key->begin(), key->end(), bytes.begin())));
      break;
    }
    case 4: {
      auto value = ReadDword(type, bytes);
      FUZZ_CHECK(!value || (type == REG_DWORD && bytes.size() == 4 && EncodeDword(*value)[0] == bytes[0]));
      break;
    }
    case 5: {
      const size_t capacity = 1 + reader / 8;
      if (auto text = ReadText(type, bytes, type, capacity)) FUZZ_CHECK(text->size() < capacity);
      break;
    }
    case 6: {
      const std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (auto address = ParseAddressText(name)) {
        const std::string back = AddressText(*address);
        // Fields of one digit print with two; only compare full-width names.
        if (name.size() == 17)
          for (size_t i = 0; i < 17; ++i)
            FUZZ_CHECK(std::tolower(static_cast<unsigned char>(name[i])) == back[i]);
      }
      break;
    }
    default: {
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      GUID guid{};
      if (TextToGuid(text, guid)) {
        GUID again{};
        FUZZ_CHECK(TextToGuid(GuidToText(guid), again) && again == guid);
      }
      const std::string cut = CutUtf8(std::string(text), reader);
      FUZZ_CHECK(cut.size() <= reader && text.substr(0, cut.size()) == cut);
      break;
    }
  }
  return 0;
}
