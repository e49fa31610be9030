// The SDP PDU header.
#include "sdp_pdu.h"

namespace btworld::sdp {

Bytes EncodePdu(const Pdu& pdu) {
  Bytes out;
  out.push_back(pdu.id);
  PutBe16(out, pdu.transaction);
  PutBe16(out, static_cast<uint16_t>(pdu.parameters.size()));
  PutBytes(out, pdu.parameters);
  return out;
}

std::optional<Pdu> DecodePdu(ByteView bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  const uint16_t length = GetBe16(bytes, 3);
  if (bytes.size() != kHeaderSize + length) return std::nullopt;
  Pdu pdu;
  pdu.id = bytes[0];
  pdu.transaction = GetBe16(bytes, 1);
  pdu.parameters.assign(bytes.begin() + kHeaderSize, bytes.end());
  return pdu;
}

}  // namespace btworld::sdp
