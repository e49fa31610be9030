// An SDP server's answer to a request a peer sends: the three requests,
// with their patterns, attribute ranges and continuation state.  The first
// byte picks the channel's MTU; every answer is a well-formed PDU that fits
// it (or the least MTU, which every channel has).
#include <algorithm>

#include "fuzz_support.h"
#include "l2cap_signal.h"
#include "sdp_pdu.h"
#include "sdp_record.h"
#include "sdp_server.h"

using namespace btworld;

namespace {

const sdp::SdpServer& Server() {
  static const sdp::SdpServer server = [] {
    sdp::SdpServer s;
    s.Add(sdp::ObexObjectPushRecord(0x1001, 9));
    s.Add(sdp::ObexFileTransferRecord(0x1003, 10));
    s.Add(sdp::HidRecord(0x0011, 0x0013, "Keyboard and mouse"));
    return s;
  }();
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint16_t mtu = static_cast<uint16_t>(sdp::kHeaderSize + 7 + in.Byte());
  const auto request = in.Rest();
  const Bytes response = Server().Handle(request, mtu);
  FUZZ_CHECK(response.size() <= std::max(mtu, l2cap::kMinMtu));
  FUZZ_CHECK(sdp::DecodePdu(response).has_value());
  return 0;
}
