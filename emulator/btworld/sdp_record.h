// An SDP service record: attributes by identifier, each value an encoded
// data element, and builders for the records scripted devices publish.
#pragma once

#include <map>
#include <optional>

#include "sdp_element.h"

namespace btworld::sdp {

// Attribute identifiers the world itself uses.
constexpr uint16_t kAttrRecordHandle = 0x0000;
constexpr uint16_t kAttrServiceClassIdList = 0x0001;
constexpr uint16_t kAttrProtocolDescriptorList = 0x0004;
constexpr uint16_t kAttrBrowseGroupList = 0x0005;
constexpr uint16_t kAttrLanguageBase = 0x0006;
constexpr uint16_t kAttrProfileDescriptorList = 0x0009;
constexpr uint16_t kAttrServiceName = 0x0100;
constexpr uint16_t kAttrGoepL2capPsm = 0x0200;
constexpr uint16_t kAttrSupportedFormats = 0x0303;

constexpr uint16_t kUuidSdp = 0x0001;
constexpr uint16_t kUuidRfcomm = 0x0003;
constexpr uint16_t kUuidObex = 0x0008;
constexpr uint16_t kUuidHidp = 0x0011;
constexpr uint16_t kUuidL2cap = 0x0100;
constexpr uint16_t kUuidPublicBrowseRoot = 0x1002;
constexpr uint16_t kUuidObexObjectPush = 0x1105;
constexpr uint16_t kUuidObexFileTransfer = 0x1106;
constexpr uint16_t kUuidHid = 0x1124;

struct Record {
  uint32_t handle = 0;
  std::map<uint16_t, Bytes> attributes;  // encoded values, in identifier order

  void Set(uint16_t id, const Element& value) { attributes[id] = Encode(value); }
  std::optional<Element> Get(uint16_t id) const;
  // Every UUID of the pattern appears in some attribute value.
  bool Matches(const std::vector<Uuid>& pattern) const;
  // The service class list names `uuid`.
  bool HasClass(const Uuid& uuid) const;
  // The service name, or empty.
  std::string Name() const;
  // The whole record as an attribute list: a sequence of identifier and
  // value pairs, the record handle included.
  Element AsAttributeList(const std::vector<std::pair<uint32_t, uint32_t>>& ranges) const;
};

// Records that scripted devices publish.
Record ObexObjectPushRecord(uint16_t goepPsm, uint8_t rfcommChannel, std::string_view name = "OBEX Object Push");
Record ObexFileTransferRecord(uint16_t goepPsm, uint8_t rfcommChannel, std::string_view name = "OBEX File Transfer");
// A HID record naming a control and an interrupt PSM (0x0004 and 0x000D),
// with the virtual-cable and reconnect-initiate attributes.
Record HidRecord(uint16_t controlPsm, uint16_t interruptPsm, std::string_view name, bool virtualCable = true,
                 bool reconnectInitiate = true);

}  // namespace btworld::sdp
