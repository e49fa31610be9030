// SDP data elements as a peer sends them: one element, and a run of them
// (a sequence's content).  A decoded element encodes back to the bytes it
// came from, since decoding keeps each size form.
#include <algorithm>

#include "fuzz_support.h"
#include "sdp_element.h"

using namespace btworld;

namespace {

void Walk(const sdp::Element& e) {
  (void)e.AsUint();
  (void)e.AsUuid();
  (void)e.AsText();
  for (const auto& child : e.children) Walk(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView bytes(data, size);
  size_t consumed = 0;
  if (auto e = sdp::Decode(bytes, &consumed)) {
    FUZZ_CHECK(consumed <= size);
    const Bytes again = sdp::Encode(*e);
    FUZZ_CHECK(again.size() == consumed && std::equal(again.begin(), again.end(), bytes.begin()));
    Walk(*e);
    (void)sdp::ContainsUuid(*e, BaseUuid(0x0100));
  }
  if (auto list = sdp::DecodeList(bytes))
    for (const auto& e : *list) Walk(e);
  return 0;
}
