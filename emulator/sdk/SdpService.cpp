// CSdpService: a record of the local SDP server, built attribute by
// attribute in the data-element encoding.
#include "SdpService.h"

#include <cstring>

#include "sdk_runtime.h"
#include "sdp_element.h"

namespace {

using namespace btworld::sdp;

Element UuidElement(const GUID& guid) {
  UINT32 shortUuid = 0;
  if (GuidIsBtBase(guid, &shortUuid))
    return shortUuid <= 0xFFFF ? Uuid16(static_cast<uint16_t>(shortUuid)) : Uuid32(shortUuid);
  return Uuid128(tessary::ToUuid(guid));
}

bool FixedSize(uint32_t len, std::initializer_list<uint32_t> sizes) {
  for (uint32_t s : sizes)
    if (s == len) return true;
  return false;
}

}  // namespace

CSdpService::CSdpService() : m_handle(tessary::Runtime::Bind(this).Link().CreateRecord()) {}

CSdpService::~CSdpService() {
  if (m_handle) tessary::Runtime::Of(this).Link().DeleteRecord(m_handle);
  tessary::Runtime::Unbind(this);
}

namespace {

SDP_RETURN_CODE Set(const CSdpService* service, UINT32 handle, UINT16 id, const Element& value) {
  if (!handle) return SDP_COULD_NOT_ADD_RECORD;
  return tessary::Runtime::Of(service).Link().SetAttribute(handle, id, Encode(value)) ? SDP_OK
                                                                                      : SDP_COULD_NOT_ADD_RECORD;
}

}  // namespace

SDP_RETURN_CODE CSdpService::AddServiceClassIdList(int num_guids, const GUID* p_service_guids) {
  if (num_guids <= 0 || !p_service_guids) return SDP_INVALID_PARAMETERS;
  Element list = Seq({});
  for (int i = 0; i < num_guids; ++i) list.children.push_back(UuidElement(p_service_guids[i]));
  return Set(this, m_handle, ATTR_ID_SERVICE_CLASS_ID_LIST, list);
}

SDP_RETURN_CODE CSdpService::AddServiceName(const char* p_service_name) {
  if (!p_service_name) return SDP_INVALID_PARAMETERS;
  return Set(this, m_handle, ATTR_ID_SERVICE_NAME, Text(p_service_name));
}

SDP_RETURN_CODE CSdpService::AddL2CapProtocolDescriptor(UINT16 psm) {
  return Set(this, m_handle, ATTR_ID_PROTOCOL_DESC_LIST, Seq({Seq({Uuid16(UUID_PROTOCOL_L2CAP), Uint16(psm)})}));
}

SDP_RETURN_CODE CSdpService::AddRFCommProtocolDescriptor(UINT8 scn) {
  if (scn < 1 || scn > 30) return SDP_INVALID_PARAMETERS;
  return Set(this, m_handle, ATTR_ID_PROTOCOL_DESC_LIST,
             Seq({Seq({Uuid16(UUID_PROTOCOL_L2CAP)}), Seq({Uuid16(UUID_PROTOCOL_RFCOMM), Uint8(scn)})}));
}

SDP_RETURN_CODE CSdpService::AddProfileDescriptorList(const GUID* p_profile_guid, UINT16 version) {
  if (!p_profile_guid) return SDP_INVALID_PARAMETERS;
  return Set(this, m_handle, ATTR_ID_BT_PROFILE_DESC_LIST, Seq({Seq({UuidElement(*p_profile_guid), Uint16(version)})}));
}

SDP_RETURN_CODE CSdpService::AddAttribute(UINT16 attr_id, UINT8 attr_type, UINT32 attr_len, const UINT8* p_val) {
  if (attr_len && !p_val) return SDP_INVALID_PARAMETERS;
  Element e;
  e.type = static_cast<Type>(attr_type);
  const btworld::Bytes content(p_val, p_val + attr_len);
  switch (attr_type) {
    case NULL_DESC_TYPE:
      if (attr_len) return SDP_INVALID_PARAMETERS;
      break;
    case UINT_DESC_TYPE:
    case TWO_COMP_INT_DESC_TYPE:
      if (!FixedSize(attr_len, {1, 2, 4, 8, 16})) return SDP_INVALID_PARAMETERS;
      e.value = content;
      break;
    case UUID_DESC_TYPE:
      if (!FixedSize(attr_len, {2, 4, 16})) return SDP_INVALID_PARAMETERS;
      e.value = content;
      break;
    case BOOLEAN_DESC_TYPE:
      if (attr_len != 1) return SDP_INVALID_PARAMETERS;
      e.value = content;
      break;
    case TEXT_STR_DESC_TYPE:
    case URL_DESC_TYPE:
      e.value = content;
      break;
    case DATA_ELE_SEQ_DESC_TYPE:
    case DATA_ELE_ALT_DESC_TYPE: {
      // The content must itself be well-formed elements, or the record
      // would be unreadable to every peer.
      auto children = DecodeList(content);
      if (!children) return SDP_INVALID_PARAMETERS;
      e.children = std::move(*children);
      break;
    }
    default:
      return SDP_INVALID_PARAMETERS;
  }
  return Set(this, m_handle, attr_id, e);
}

SDP_RETURN_CODE CSdpService::DeleteAttribute(UINT16 attr_id) {
  if (!m_handle) return SDP_COULD_NOT_ADD_RECORD;
  return tessary::Runtime::Of(this).Link().DeleteAttribute(m_handle, attr_id) ? SDP_OK : SDP_INVALID_PARAMETERS;
}

SDP_RETURN_CODE CSdpService::MakePublicBrowseable() {
  return Set(this, m_handle, ATTR_ID_BROWSE_GROUP_LIST, Seq({Uuid16(0x1002)}));
}
