// The client side of a service search attribute query.
#include "sdp_client.h"

namespace btworld::sdp {

SdpQuery::SdpQuery(std::vector<Uuid> pattern, uint16_t maxAttributeBytes)
    : pattern_(std::move(pattern)), maxBytes_(maxAttributeBytes) {}

Bytes SdpQuery::FirstRequest() {
  answer_.clear();
  return Request({});
}

Bytes SdpQuery::Request(ByteView continuation) {
  Pdu pdu{kServiceSearchAttributeRequest, ++transaction_, {}};
  Element uuids = Seq({});
  for (const Uuid& u : pattern_) {
    const int64_t s = ShortUuid(u);
    uuids.children.push_back(s >= 0 && s <= 0xFFFF ? Uuid16(static_cast<uint16_t>(s)) : Uuid128(u));
  }
  PutBytes(pdu.parameters, Encode(uuids));
  PutBe16(pdu.parameters, maxBytes_);
  PutBytes(pdu.parameters, Encode(Seq({Uint32(0x0000FFFF)})));
  pdu.parameters.push_back(static_cast<uint8_t>(continuation.size()));
  PutBytes(pdu.parameters, continuation);
  return EncodePdu(pdu);
}

SdpQuery::Outcome SdpQuery::OnResponse(ByteView response) {
  auto pdu = DecodePdu(response);
  if (!pdu || pdu->transaction != transaction_) return Failed{kErrInvalidSyntax};
  const Bytes& p = pdu->parameters;
  if (pdu->id == kErrorResponse) return Failed{p.size() >= 2 ? GetBe16(p, 0) : kErrInvalidSyntax};
  if (pdu->id != kServiceSearchAttributeResponse || p.size() < 3) return Failed{kErrInvalidSyntax};
  const uint16_t count = GetBe16(p, 0);
  if (p.size() < 2u + count + 1) return Failed{kErrInvalidSyntax};
  answer_.insert(answer_.end(), p.begin() + 2, p.begin() + 2 + count);
  const size_t contLength = p[2 + count];
  if (p.size() != 2u + count + 1 + contLength || contLength > kMaxContinuation) return Failed{kErrInvalidSyntax};
  if (contLength) return Continue{Request(ByteView(p).subspan(3 + count, contLength))};

  auto lists = DecodeAll(answer_);
  if (!lists || lists->type != Type::sequence) return Failed{kErrInvalidSyntax};
  Done done;
  for (const Element& list : lists->children) {
    if (list.type != Type::sequence || list.children.size() % 2) return Failed{kErrInvalidSyntax};
    Record rec;
    for (size_t i = 0; i < list.children.size(); i += 2) {
      const Element& id = list.children[i];
      if (id.type != Type::uint || id.value.size() != 2) return Failed{kErrInvalidSyntax};
      rec.attributes[static_cast<uint16_t>(id.AsUint())] = Encode(list.children[i + 1]);
    }
    if (auto h = rec.Get(kAttrRecordHandle)) rec.handle = static_cast<uint32_t>(h->AsUint());
    done.records.push_back(std::move(rec));
  }
  return done;
}

}  // namespace btworld::sdp
