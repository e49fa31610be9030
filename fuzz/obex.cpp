// OBEX packets as a peer sends them, with and without the CONNECT fields:
// the headers' four forms and their lengths.  What decodes encodes again
// to a packet that decodes the same.
#include "fuzz_support.h"
#include "obex.h"

using namespace btworld;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView bytes(data, size);
  for (const bool connectFields : {false, true}) {
    auto packet = obex::Decode(bytes, connectFields);
    if (!packet) continue;
    for (const auto& h : packet->headers) {
      if (auto text = packet->Text(h.id)) (void)obex::Utf16ToUtf8(*text);
      (void)packet->U32(h.id);
    }
    const Bytes encoded = obex::Encode(*packet, connectFields);
    FUZZ_CHECK(encoded.size() == obex::EncodedSize(*packet, connectFields));
    auto again = obex::Decode(encoded, connectFields);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(obex::Encode(*again, connectFields) == encoded);
  }
  return 0;
}
