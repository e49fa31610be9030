// The view's PSM registration, the published HID record and its removal,
// and the reading of a peer's PSMs and HID attributes.
#include "HidServiceRecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "PendryView.h"

namespace hidrecord {

const GUID kControlGuid = {0xBF881FCD, 0x75D9, 0x4F6F, {0x8A, 0xD0, 0x93, 0xC7, 0xB7, 0xB4, 0x2D, 0x06}};
const GUID kInterruptGuid = {0xC80806BB, 0x8B0B, 0x4465, {0xBD, 0x0A, 0xC4, 0x10, 0xC1, 0x38, 0x8C, 0x0B}};
const GUID kHidGuid = {0x00001124, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};

// {L2CAP 0x0100, PSM 0x1011}, {HIDP 0x0011}
const UINT8 kProtocolList[13] = {0x35, 0x06, 0x19, 0x01, 0x00, 0x09, 0x10, 0x11, 0x35, 0x03, 0x19, 0x00, 0x11};
// {L2CAP 0x0100, PSM 0x1013}, {HIDP 0x0011}
const UINT8 kAdditionalProtocols[13] = {0x35, 0x06, 0x19, 0x01, 0x00, 0x09, 0x10, 0x13, 0x35, 0x03, 0x19, 0x00, 0x11};
const UINT8 kReportDescriptor[50] = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
    0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
    0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0xC0};
// {0x21 (report), descriptor string}
const UINT8 kDescriptorList[56] = {
    0x35, 0x36, 0x08, 0x21, 0x25, 0x32,
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
    0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
    0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0xC0};
// {0x00, 0x01, 0x0003}, {0x01}
const UINT8 kAttr020BValue[13] = {0x35, 0x07, 0x08, 0x00, 0x08, 0x01, 0x09, 0x00, 0x03, 0x35, 0x02, 0x08, 0x01};

}  // namespace hidrecord

using namespace hidrecord;

namespace {

// One channel's PSM: assigned, registered (its result does not matter:
// a PSM already known to the stack still takes connections) and secured.
BOOL RegisterOne(CL2CapIf*& pIf, const GUID& guid, UINT16 psm, const char* which) {
  if (pIf) return TRUE;
  pIf = new CL2CapIf;
  if (!pIf->AssignPsmValue(&guid, psm)) {
    HidTrace("Fail to assign PSM to %s L2CAP interface", which);
    return FALSE;
  }
  pIf->Register();
  if (!pIf->SetSecurityLevel(kSecurityName, kChannelSecurity, TRUE)) {
    HidTrace("Fail to set security level to %s L2CAP interface", which);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL CPendryView::RegisterPsms() {
  return RegisterOne(m_pControlIf, kControlGuid, kControlPsm, "control") &&
         RegisterOne(m_pInterruptIf, kInterruptGuid, kInterruptPsm, "interrupt");
}

BOOL CPendryView::PublishRecord() {
  delete m_pSdpService;
  m_pSdpService = new CSdpService;
  CSdpService& s = *m_pSdpService;
  const UINT8 yes = 1;
  const UINT8 release[2] = {0x01, 0x00};
  // The later 0x0004 replaces the list AddL2CapProtocolDescriptor made, so
  // the record names the control PSM.
  return s.AddServiceClassIdList(1, &kHidGuid) == SDP_OK && s.AddServiceName(kServiceName) == SDP_OK &&
         s.AddL2CapProtocolDescriptor(kPlaceholderPsm) == SDP_OK &&
         s.AddProfileDescriptorList(&kHidGuid, kProfileVersion) == SDP_OK &&
         s.AddAttribute(kAttrVirtualCable, BOOLEAN_DESC_TYPE, 1, &yes) == SDP_OK &&
         s.AddAttribute(kAttrReconnectInitiate, BOOLEAN_DESC_TYPE, 1, &yes) == SDP_OK &&
         s.AddAttribute(kAttrReleaseNumber, UINT_DESC_TYPE, 2, release) == SDP_OK &&
         s.AddAttribute(kAttrDescriptorList, DATA_ELE_SEQ_DESC_TYPE, sizeof(kDescriptorList), kDescriptorList) ==
             SDP_OK &&
         s.AddAttribute(kAttr020B, DATA_ELE_SEQ_DESC_TYPE, sizeof(kAttr020BValue), kAttr020BValue) == SDP_OK &&
         s.AddAttribute(kAttrProtocolList, DATA_ELE_SEQ_DESC_TYPE, sizeof(kProtocolList), kProtocolList) == SDP_OK &&
         s.AddAttribute(kAttrAdditionalProtocols, DATA_ELE_SEQ_DESC_TYPE, sizeof(kAdditionalProtocols),
                        kAdditionalProtocols) == SDP_OK &&
         s.MakePublicBrowseable() == SDP_OK;
}

void CPendryView::RemoveRecordAndPsms() {
  if (m_pInterruptIf) {
    m_pInterruptIf->Deregister();
    delete m_pInterruptIf;
    m_pInterruptIf = nullptr;
    HidTrace("CBTHIDInterrupt-Deregister() OK!");
  }
  if (m_pControlIf) {
    m_pControlIf->Deregister();
    delete m_pControlIf;
    m_pControlIf = nullptr;
    HidTrace("CBTHIDControl-Deregister() OK!");
  }
  if (m_pSdpService) {
    delete m_pSdpService;
    m_pSdpService = nullptr;
    HidTrace("Delete SDP Recored okay!");
  }
}

int CPendryView::ReadPeerRecords(const BD_ADDR address) {
  BD_ADDR peer;
  std::memcpy(peer, address, BD_ADDR_LEN);
  return ReadDiscoveryRecords(peer, 1, m_DiscoveryRecs, &kHidGuid);
}

BOOL CPendryView::ReadPeerPsms() { return hidrecord::ReadPeerPsms(m_DiscoveryRecs[0], m_nRemoteControlPsm, m_nRemoteInterruptPsm); }

void CPendryView::ReadHidAttributes() { hidrecord::ReadHidAttributes(m_DiscoveryRecs[0], m_HidAttr); }

namespace hidrecord {

BOOL ReadPeerPsms(const CSdpDiscoveryRec& record, UINT16& control, UINT16& interrupt) {
  SDP_DISC_ATTTR_VAL value;
  if (!record.FindAttribute(kAttrProtocolList, &value) || value.num_elem < 2) return FALSE;
  control = value.elem[1].val.u16;
  if (!record.FindAttribute(kAttrAdditionalProtocols, &value) || value.num_elem < 2) return FALSE;
  interrupt = value.elem[1].val.u16;
  return TRUE;
}

void ReadHidAttributes(const CSdpDiscoveryRec& rec, HidAttributes& attr) {
  SDP_DISC_ATTTR_VAL value;
  if (rec.FindAttribute(kAttrReleaseNumber, &value)) attr.releaseNumber = value.elem[0].val.u16;
  if (rec.FindAttribute(kAttrParserVersion, &value)) attr.parserVersion = value.elem[0].val.u16;
  if (rec.FindAttribute(kAttrDeviceSubclass, &value)) attr.deviceSubclass = value.elem[0].val.u8;
  if (rec.FindAttribute(kAttrCountryCode, &value)) attr.countryCode = value.elem[0].val.u8;
  if (rec.FindAttribute(kAttrVirtualCable, &value)) attr.virtualCable = value.elem[0].val.b ? TRUE : FALSE;
  if (attr.virtualCable && rec.FindAttribute(kAttrReconnectInitiate, &value))
    attr.reconnectInitiate = value.elem[0].val.b ? TRUE : FALSE;
  if (rec.FindAttribute(kAttrDescriptorList, &value) && value.num_elem > 1) {
    const int n = std::clamp(value.elem[1].len, 0, static_cast<int>(std::min(sizeof(attr.descriptor), sizeof(value.elem[1].val.array))));
    std::memcpy(attr.descriptor, value.elem[1].val.array, static_cast<size_t>(n));
    attr.descriptorLength = n;
  }
  if (rec.FindAttribute(kAttrLanguageBase, &value)) {
    int used = 0;
    const int num = std::clamp(value.num_elem, 0, static_cast<int>(MAX_SEQ_ENTRIES));
    for (int i = 0; i < num && used < static_cast<int>(sizeof(attr.language)); ++i) {
      const auto& e = value.elem[i];
      // Integers are kept in host order by the SDK; the list's bytes are
      // the big-endian values.
      UINT8 bytes[MAX_ATTR_LEN];
      const int len = std::clamp(e.len, 0, static_cast<int>(MAX_ATTR_LEN));
      if (e.type == UINT_DESC_TYPE && len <= 4) {
        const UINT32 v = len == 1 ? e.val.u8 : len == 2 ? e.val.u16 : e.val.u32;
        for (int b = 0; b < len; ++b) bytes[b] = static_cast<UINT8>(v >> (8 * (len - 1 - b)));
      } else {
        std::memcpy(bytes, e.val.array, static_cast<size_t>(len));
      }
      const int n = std::min(len, static_cast<int>(sizeof(attr.language)) - used);
      std::memcpy(attr.language + used, bytes, static_cast<size_t>(n));
      used += n;
    }
    attr.languageLength = used;
  }
  SDP_DISC_ATTTR_VAL unused;
  rec.FindAttribute(kAttr020B, &unused);
}

HidAttributes ReadHidAttributes(std::span<const UINT8> value) {
  std::vector<std::pair<UINT16, std::vector<UINT8>>> attributes;
  const std::vector<UINT8> bytes(value.begin(), value.end());
  for (UINT16 id : {kAttrProtocolList, kAttrAdditionalProtocols, kAttrReleaseNumber, kAttrParserVersion,
                    kAttrDeviceSubclass, kAttrCountryCode, kAttrVirtualCable, kAttrReconnectInitiate,
                    kAttrDescriptorList, kAttrLanguageBase, kAttr020B})
    attributes.emplace_back(id, bytes);
  CSdpDiscoveryRec record;
  record.SetAttributes(std::move(attributes));
  HidAttributes attr;
  UINT16 control = 0, interrupt = 0;
  ReadPeerPsms(record, control, interrupt);
  ReadHidAttributes(record, attr);
  return attr;
}

}  // namespace hidrecord
