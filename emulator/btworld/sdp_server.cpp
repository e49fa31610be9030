// The SDP server's request handling.  Continuation state is the offset, in
// two bytes, at which the next response continues the same answer; a
// client repeats its request with it.
#include "sdp_server.h"

#include <algorithm>

#include "l2cap_signal.h"

namespace btworld::sdp {
namespace {

struct Reader {
  ByteView b;
  size_t at = 0;
  bool ok = true;

  std::optional<Element> ElementSeq() {
    size_t used = 0;
    if (at >= b.size()) return fail();
    auto e = Decode(b.subspan(at), &used);
    if (!e || e->type != Type::sequence) return fail();
    at += used;
    return e;
  }
  uint16_t U16() {
    if (b.size() - at < 2) return fail(), 0;
    at += 2;
    return GetBe16(b, at - 2);
  }
  uint32_t U32() {
    if (b.size() - at < 4) return fail(), 0;
    at += 4;
    return GetBe32(b, at - 4);
  }
  // Continuation state: a length byte and that many bytes; must end the PDU.
  std::optional<size_t> Continuation() {
    if (at >= b.size()) return fail(), std::nullopt;
    const size_t n = b[at++];
    if (n > kMaxContinuation || b.size() - at != n) return fail(), std::nullopt;
    if (n == 0) return 0;
    if (n != 2) return std::nullopt;
    return GetBe16(b, at);
  }
  std::nullopt_t fail() {
    ok = false;
    return std::nullopt;
  }
};

std::optional<std::vector<Uuid>> Pattern(const Element& seq) {
  std::vector<Uuid> out;
  for (const Element& e : seq.children) {
    auto u = e.AsUuid();
    if (!u) return std::nullopt;
    out.push_back(*u);
  }
  if (out.empty() || out.size() > kMaxSearchUuids) return std::nullopt;
  return out;
}

std::optional<std::vector<std::pair<uint32_t, uint32_t>>> Ranges(const Element& seq) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const Element& e : seq.children) {
    if (e.type != Type::uint) return std::nullopt;
    if (e.value.size() == 2) {
      out.emplace_back(e.AsUint(), e.AsUint());
    } else if (e.value.size() == 4) {
      const uint32_t v = static_cast<uint32_t>(e.AsUint());
      if ((v >> 16) > (v & 0xFFFF)) return std::nullopt;
      out.emplace_back(v >> 16, v & 0xFFFF);
    } else {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

void PutContinuation(Bytes& out, size_t next, size_t total) {
  if (next >= total) {
    out.push_back(0);
  } else {
    out.push_back(2);
    PutBe16(out, static_cast<uint16_t>(next));
  }
}

}  // namespace

uint32_t SdpServer::Add(Record record) {
  if (record.handle == 0) record.handle = nextHandle_++;
  nextHandle_ = std::max(nextHandle_, record.handle + 1);
  const uint32_t handle = record.handle;
  records_[handle] = std::move(record);
  return handle;
}

bool SdpServer::Remove(uint32_t handle) { return records_.erase(handle) > 0; }

Record* SdpServer::Find(uint32_t handle) {
  auto it = records_.find(handle);
  return it == records_.end() ? nullptr : &it->second;
}

Bytes SdpServer::Error(uint16_t transaction, uint16_t code) {
  Pdu pdu{kErrorResponse, transaction, {}};
  PutBe16(pdu.parameters, code);
  return EncodePdu(pdu);
}

Bytes SdpServer::Handle(ByteView request, uint16_t mtu) const {
  auto pdu = DecodePdu(request);
  if (!pdu) return Error(request.size() >= 3 ? GetBe16(request, 1) : 0, kErrInvalidPduSize);
  Reader r{pdu->parameters};
  // No channel is smaller than the least MTU; below it an answer would not
  // fit even one record handle.
  mtu = std::max(mtu, l2cap::kMinMtu);
  // Room for answer bytes in one response: header, count, continuation.
  const size_t room = mtu - kHeaderSize - 2 - 3;

  if (pdu->id == kServiceSearchRequest) {
    auto seq = r.ElementSeq();
    const uint16_t maxRecords = r.U16();
    auto offset = r.Continuation();
    auto pattern = seq ? Pattern(*seq) : std::nullopt;
    if (!r.ok || !pattern || maxRecords == 0) return Error(pdu->transaction, kErrInvalidSyntax);
    if (!offset) return Error(pdu->transaction, kErrInvalidContinuation);
    std::vector<uint32_t> handles;
    for (auto& [h, rec] : records_)
      if (rec.Matches(*pattern) && handles.size() < maxRecords) handles.push_back(h);
    if (*offset > handles.size()) return Error(pdu->transaction, kErrInvalidContinuation);
    const size_t fit = std::max<size_t>(1, (room - 2) / 4);
    const size_t end = std::min(handles.size(), *offset + fit);
    Pdu out{kServiceSearchResponse, pdu->transaction, {}};
    PutBe16(out.parameters, static_cast<uint16_t>(handles.size()));
    PutBe16(out.parameters, static_cast<uint16_t>(end - *offset));
    for (size_t i = *offset; i < end; ++i) PutBe32(out.parameters, handles[i]);
    PutContinuation(out.parameters, end, handles.size());
    return EncodePdu(out);
  }

  Bytes answer;
  uint16_t maxBytes = 0;
  std::optional<size_t> offset;
  uint8_t responseId = 0;
  if (pdu->id == kServiceAttributeRequest) {
    const uint32_t handle = r.U32();
    maxBytes = r.U16();
    auto ids = r.ElementSeq();
    offset = r.Continuation();
    auto ranges = ids ? Ranges(*ids) : std::nullopt;
    if (!r.ok || !ranges || maxBytes < 7) return Error(pdu->transaction, kErrInvalidSyntax);
    auto it = records_.find(handle);
    if (it == records_.end()) return Error(pdu->transaction, kErrInvalidRecordHandle);
    answer = Encode(it->second.AsAttributeList(*ranges));
    responseId = kServiceAttributeResponse;
  } else if (pdu->id == kServiceSearchAttributeRequest) {
    auto seq = r.ElementSeq();
    maxBytes = r.U16();
    auto ids = r.ElementSeq();
    offset = r.Continuation();
    auto pattern = seq ? Pattern(*seq) : std::nullopt;
    auto ranges = ids ? Ranges(*ids) : std::nullopt;
    if (!r.ok || !pattern || !ranges || maxBytes < 7) return Error(pdu->transaction, kErrInvalidSyntax);
    Element lists = Seq({});
    for (auto& [h, rec] : records_)
      if (rec.Matches(*pattern)) lists.children.push_back(rec.AsAttributeList(*ranges));
    answer = Encode(lists);
    responseId = kServiceSearchAttributeResponse;
  } else {
    return Error(pdu->transaction, kErrInvalidSyntax);
  }
  if (!offset || *offset > answer.size()) return Error(pdu->transaction, kErrInvalidContinuation);
  const size_t chunk = std::min<size_t>({maxBytes, room, answer.size() - *offset});
  Pdu out{responseId, pdu->transaction, {}};
  PutBe16(out.parameters, static_cast<uint16_t>(chunk));
  out.parameters.insert(out.parameters.end(), answer.begin() + *offset, answer.begin() + *offset + chunk);
  PutContinuation(out.parameters, *offset + chunk, answer.size());
  return EncodePdu(out);
}

}  // namespace btworld::sdp
