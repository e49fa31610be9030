// CSdpDiscoveryRec: a copy of a discovered record and the flattening of
// its attribute values into numbered elements.
#include "SdpDiscoveryRec.h"

#include <algorithm>
#include <cstring>

#include "sdk_runtime.h"
#include "sdp_element.h"

namespace {

using btworld::sdp::Element;
using btworld::sdp::Type;

void Flatten(const Element& e, SDP_DISC_ATTTR_VAL* v, bool& startOfSeq) {
  if (e.IsContainer()) {
    startOfSeq = true;
    for (const Element& child : e.children) Flatten(child, v, startOfSeq);
    return;
  }
  if (v->num_elem >= MAX_SEQ_ENTRIES) return;
  auto& el = v->elem[v->num_elem++];
  el.type = static_cast<int>(e.type);
  el.start_of_seq = startOfSeq ? TRUE : FALSE;
  startOfSeq = false;
  const size_t size = e.value.size();
  const bool number = e.type == Type::uint || e.type == Type::sint || e.type == Type::boolean || e.type == Type::uuid;
  if (number && size == 1) {
    el.val.u8 = e.value[0];
  } else if (number && size == 2) {
    el.val.u16 = static_cast<UINT16>(e.AsUint());
  } else if (number && size == 4) {
    el.val.u32 = static_cast<UINT32>(e.AsUint());
  } else {
    const size_t n = std::min<size_t>(size, MAX_ATTR_LEN);
    std::copy_n(e.value.begin(), n, el.val.array);  // a nil element has no bytes at all
    el.len = static_cast<int>(n);
    return;
  }
  el.len = static_cast<int>(size);
}

}  // namespace

CSdpDiscoveryRec::CSdpDiscoveryRec() : m_service_name{}, m_service_guid{} {}

CSdpDiscoveryRec::~CSdpDiscoveryRec() = default;

void CSdpDiscoveryRec::SetAttributes(std::vector<std::pair<UINT16, std::vector<UINT8>>> attributes) {
  m_attributes = std::move(attributes);
  std::memset(m_service_name, 0, sizeof m_service_name);
  m_service_guid = GUID{};
  if (auto name = btworld::sdp::DecodeAll(RawAttribute(ATTR_ID_SERVICE_NAME)); name && name->type == Type::text) {
    std::string text = name->AsText();
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    std::memcpy(m_service_name, text.data(), std::min<size_t>(text.size(), BT_MAX_SERVICE_NAME_LEN));
  }
  if (auto classes = btworld::sdp::DecodeAll(RawAttribute(ATTR_ID_SERVICE_CLASS_ID_LIST))) {
    for (const Element& c : classes->children)
      if (auto uuid = c.AsUuid()) {
        m_service_guid = tessary::ToGuid(*uuid);
        break;
      }
  }
}

std::vector<UINT8> CSdpDiscoveryRec::RawAttribute(UINT16 attr_id) const {
  for (auto& [id, value] : m_attributes)
    if (id == attr_id) return value;
  return {};
}

BOOL CSdpDiscoveryRec::FindAttribute(UINT16 attr_id, SDP_DISC_ATTTR_VAL* p_val) const {
  if (!p_val) return FALSE;
  auto e = btworld::sdp::DecodeAll(RawAttribute(attr_id));
  if (!e) return FALSE;
  std::memset(p_val, 0, sizeof *p_val);
  bool start = false;
  Flatten(*e, p_val, start);
  return TRUE;
}

namespace {

// The value after `protocol` in the record's protocol descriptor list.
std::optional<uint64_t> ProtocolParameter(const CSdpDiscoveryRec& rec, uint16_t protocol) {
  auto list = btworld::sdp::DecodeAll(rec.RawAttribute(ATTR_ID_PROTOCOL_DESC_LIST));
  if (!list) return std::nullopt;
  for (const Element& desc : list->children) {
    if (desc.children.size() < 2) continue;
    auto uuid = desc.children[0].AsUuid();
    if (uuid && *uuid == btworld::BaseUuid(protocol) && desc.children[1].type == Type::uint)
      return desc.children[1].AsUint();
  }
  return std::nullopt;
}

}  // namespace

BOOL CSdpDiscoveryRec::FindRFCommScn(UINT8* pScn) const {
  auto v = ProtocolParameter(*this, UUID_PROTOCOL_RFCOMM);
  if (!v || !pScn) return FALSE;
  *pScn = static_cast<UINT8>(*v);
  return TRUE;
}

BOOL CSdpDiscoveryRec::FindL2CapPsm(UINT16* pPsm) const {
  auto v = ProtocolParameter(*this, UUID_PROTOCOL_L2CAP);
  if (!v || !pPsm) return FALSE;
  *pPsm = static_cast<UINT16>(*v);
  return TRUE;
}
