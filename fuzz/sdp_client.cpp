// The answers a peer's SDP server gives a service search attribute query,
// split across continuation responses.  Each piece of the input is one
// response; the target gives it the transaction id the query expects, so
// the pieces reach the reassembly and the attribute lists inside.
#include <variant>

#include "fuzz_support.h"
#include "sdp_client.h"
#include "sdp_record.h"

using namespace btworld;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  sdp::SdpQuery query({BaseUuid(sdp::kUuidHid)}, 0x0100);
  Bytes request = query.FirstRequest();
  for (int round = 0; round < 8 && !in.Empty(); ++round) {
    Bytes response;
    const auto piece = in.LongPiece();
    response.assign(piece.begin(), piece.end());
    if (response.size() >= 3 && request.size() >= 3) {
      response[1] = request[1];
      response[2] = request[2];
    }
    auto outcome = query.OnResponse(response);
    if (auto* next = std::get_if<sdp::SdpQuery::Continue>(&outcome)) {
      request = next->request;
      continue;
    }
    if (auto* done = std::get_if<sdp::SdpQuery::Done>(&outcome)) {
      for (const auto& record : done->records) {
        (void)record.Name();
        (void)record.HasClass(BaseUuid(sdp::kUuidHid));
        for (const auto& [id, value] : record.attributes) (void)record.Get(id);
      }
    }
    break;
  }
  return 0;
}
