// Service records: matching, attribute lists and the records scripted
// devices publish.
#include "sdp_record.h"

namespace btworld::sdp {

std::optional<Element> Record::Get(uint16_t id) const {
  auto it = attributes.find(id);
  if (it == attributes.end()) return std::nullopt;
  return DecodeAll(it->second);
}

bool Record::Matches(const std::vector<Uuid>& pattern) const {
  for (const Uuid& uuid : pattern) {
    bool found = false;
    for (auto& [id, value] : attributes) {
      auto e = DecodeAll(value);
      if (e && ContainsUuid(*e, uuid)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool Record::HasClass(const Uuid& uuid) const {
  auto list = Get(kAttrServiceClassIdList);
  return list && ContainsUuid(*list, uuid);
}

std::string Record::Name() const {
  auto e = Get(kAttrServiceName);
  return e && e->type == Type::text ? e->AsText() : std::string();
}

Element Record::AsAttributeList(const std::vector<std::pair<uint32_t, uint32_t>>& ranges) const {
  auto wanted = [&](uint32_t id) {
    for (auto& [lo, hi] : ranges)
      if (id >= lo && id <= hi) return true;
    return false;
  };
  Element list = Seq({});
  if (wanted(kAttrRecordHandle) && !attributes.count(kAttrRecordHandle)) {
    list.children.push_back(Uint16(kAttrRecordHandle));
    list.children.push_back(Uint32(handle));
  }
  for (auto& [id, value] : attributes) {
    if (!wanted(id)) continue;
    auto e = DecodeAll(value);
    if (!e) continue;
    list.children.push_back(Uint16(id));
    list.children.push_back(std::move(*e));
  }
  return list;
}

namespace {

Record ObexRecord(uint16_t serviceClass, uint16_t profileVersion, uint16_t goepPsm, uint8_t channel,
                  std::string_view name) {
  Record r;
  r.Set(kAttrServiceClassIdList, Seq({Uuid16(serviceClass)}));
  r.Set(kAttrProtocolDescriptorList,
        Seq({Seq({Uuid16(kUuidL2cap)}), Seq({Uuid16(kUuidRfcomm), Uint8(channel)}), Seq({Uuid16(kUuidObex)})}));
  r.Set(kAttrBrowseGroupList, Seq({Uuid16(kUuidPublicBrowseRoot)}));
  r.Set(kAttrLanguageBase, Seq({Uint16(0x656E), Uint16(0x006A), Uint16(0x0100)}));
  r.Set(kAttrProfileDescriptorList, Seq({Seq({Uuid16(serviceClass), Uint16(profileVersion)})}));
  r.Set(kAttrServiceName, Text(name));
  r.Set(kAttrGoepL2capPsm, Uint16(goepPsm));
  return r;
}

}  // namespace

Record ObexObjectPushRecord(uint16_t goepPsm, uint8_t rfcommChannel, std::string_view name) {
  Record r = ObexRecord(kUuidObexObjectPush, 0x0102, goepPsm, rfcommChannel, name);
  r.Set(kAttrSupportedFormats, Seq({Uint8(0x01), Uint8(0x02), Uint8(0xFF)}));
  return r;
}

Record ObexFileTransferRecord(uint16_t goepPsm, uint8_t rfcommChannel, std::string_view name) {
  return ObexRecord(kUuidObexFileTransfer, 0x0103, goepPsm, rfcommChannel, name);
}

Record HidRecord(uint16_t controlPsm, uint16_t interruptPsm, std::string_view name, bool virtualCable,
                 bool reconnectInitiate) {
  Record r;
  r.Set(kAttrServiceClassIdList, Seq({Uuid16(kUuidHid)}));
  r.Set(kAttrProtocolDescriptorList, Seq({Seq({Uuid16(kUuidL2cap), Uint16(controlPsm)}), Seq({Uuid16(kUuidHidp)})}));
  r.Set(kAttrBrowseGroupList, Seq({Uuid16(kUuidPublicBrowseRoot)}));
  r.Set(kAttrProfileDescriptorList, Seq({Seq({Uuid16(kUuidHid), Uint16(0x0100)})}));
  r.Set(0x000D, Seq({Seq({Uuid16(kUuidL2cap), Uint16(interruptPsm)}), Seq({Uuid16(kUuidHidp)})}));
  r.Set(kAttrServiceName, Text(name));
  r.Set(0x0200, Uint16(0x0100));
  r.Set(0x0201, Uint16(0x0111));
  r.Set(0x0202, Uint8(0xC0));
  r.Set(0x0203, Uint8(0x00));
  r.Set(0x0204, Bool(virtualCable));
  r.Set(0x0205, Bool(reconnectInitiate));
  // A three-button relative mouse.
  const Bytes descriptor = FromHex(
      "05 01 09 02 A1 01 09 01 A1 00 05 01 09 30 09 31 15 81 25 7F 75 08 95 02 81 06 C0"
      " 05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02 95 01 75 05 81 03 C0");
  Element text;
  text.type = Type::text;
  text.value = descriptor;
  r.Set(0x0206, Seq({Seq({Uint8(0x22), text})}));
  r.Set(0x0207, Seq({Seq({Uint16(0x0409), Uint16(0x0100)})}));
  return r;
}

}  // namespace btworld::sdp
