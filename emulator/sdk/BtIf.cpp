// CBtIf over the stack: inquiry, discovery and the discovery cache.
#include "BtIf.h"

#include <cstring>

#include "sdk_runtime.h"
#include "radio_firmware.h"

struct CBtIfImpl : tessary::EventTarget {
  explicit CBtIfImpl(CBtIf* owner) : owner(owner), runtime(tessary::Runtime::Get()), token(runtime.Add(this)) {}

  void OnHostEvent(const btworld::HostEvent& e) override {
    using Kind = btworld::HostEvent::Kind;
    switch (e.kind) {
      case Kind::device_responded: {
        BD_ADDR addr;
        DEV_CLASS cls;
        BD_NAME name = {};
        std::memcpy(addr, e.address.data(), BD_ADDR_LEN);
        std::memcpy(cls, e.deviceClass.data(), DEV_CLASS_LEN);
        std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), BD_NAME_LEN - 1));
        owner->OnDeviceResponded(addr, cls, name, e.connected ? TRUE : FALSE);
        break;
      }
      case Kind::inquiry_complete:
        owner->OnInquiryComplete(e.success ? TRUE : FALSE, static_cast<short>(e.count));
        break;
      case Kind::discovery_complete:
        owner->OnDiscoveryComplete();
        break;
      default:
        break;
    }
  }

  CBtIf* owner;
  tessary::Runtime& runtime;  // the radio of the creating thread's machine
  uint32_t token;
};

CBtIf::CBtIf() : m_pImpl(std::make_unique<CBtIfImpl>(this)) {}

CBtIf::~CBtIf() {
  m_pImpl->runtime.Remove(m_pImpl->token);
  m_pImpl->runtime.Link().StopInquiry(m_pImpl->token);
}

BOOL CBtIf::StartInquiry() { return m_pImpl->runtime.Link().StartInquiry(m_pImpl->token) ? TRUE : FALSE; }

void CBtIf::StopInquiry() { m_pImpl->runtime.Link().StopInquiry(m_pImpl->token); }

BOOL CBtIf::StartDiscovery(BD_ADDR p_bda, const GUID* p_service_guid) {
  if (!p_bda) return FALSE;
  std::optional<btworld::Uuid> filter;
  if (p_service_guid) filter = tessary::ToUuid(*p_service_guid);
  return m_pImpl->runtime.Link().StartDiscovery(m_pImpl->token, tessary::ToAddress(p_bda), filter) ? TRUE
                                                                                                          : FALSE;
}

int CBtIf::ReadDiscoveryRecords(BD_ADDR p_bda, int max_size, CSdpDiscoveryRec* p_list, const GUID* p_guid) {
  if (!p_bda || !p_list || max_size <= 0) return 0;
  std::optional<btworld::Uuid> filter;
  if (p_guid) filter = tessary::ToUuid(*p_guid);
  auto records = m_pImpl->runtime.Link().ReadDiscoveryRecords(tessary::ToAddress(p_bda), filter);
  int filled = 0;
  for (auto& r : records) {
    if (filled == max_size) break;
    std::vector<std::pair<UINT16, std::vector<UINT8>>> attributes(r.attributes.begin(), r.attributes.end());
    if (!r.attributes.count(0)) {
      btworld::Bytes handle = btworld::sdp::Encode(btworld::sdp::Uint32(r.handle));
      attributes.insert(attributes.begin(), {UINT16{0}, handle});
    }
    p_list[filled++].SetAttributes(std::move(attributes));
  }
  return filled;
}

DISCOVERY_RESULT CBtIf::GetLastDiscoveryResult(BD_ADDR p_bda, UINT16* p_num_recs) {
  int records = 0;
  const auto result = m_pImpl->runtime.Link().LastDiscoveryResult(tessary::ToAddress(p_bda), &records);
  if (p_num_recs) *p_num_recs = static_cast<UINT16>(records);
  switch (result) {
    case btworld::DiscoveryResult::success: return DISCOVERY_RESULT_SUCCESS;
    case btworld::DiscoveryResult::connect_failed: return DISCOVERY_RESULT_CONNECT_ERR;
    case btworld::DiscoveryResult::connect_refused: return DISCOVERY_RESULT_CONNECT_REJ;
    case btworld::DiscoveryResult::search_error: return DISCOVERY_RESULT_SEARCH_ERR;
    case btworld::DiscoveryResult::timeout: return DISCOVERY_RESULT_TIMEOUT;
    case btworld::DiscoveryResult::none: break;
  }
  return DISCOVERY_RESULT_NONE_STARTED;
}

BOOL CBtIf::GetLocalDeviceInfo(BD_ADDR p_bda, DEV_CLASS p_class, BD_NAME p_name) {
  const btworld::Radio r = m_pImpl->runtime.Link().LocalRadio();
  if (p_bda) std::memcpy(p_bda, r.address.data(), BD_ADDR_LEN);
  if (p_class) std::memcpy(p_class, r.deviceClass.data(), DEV_CLASS_LEN);
  if (p_name) {
    std::memset(p_name, 0, BD_NAME_LEN);
    std::memcpy(p_name, r.name.data(), std::min<size_t>(r.name.size(), BD_NAME_LEN - 1));
  }
  return TRUE;
}

BOOL CBtIf::IsDeviceReady() { return m_pImpl->runtime.Link().RadioReady() ? TRUE : FALSE; }

BOOL CBtIf::GetLocalDeviceVersionInfo(DEV_VER_INFO* p_info) {
  if (!p_info || !m_pImpl->runtime.Link().RadioReady()) return FALSE;
  const btworld::Firmware firmware = btworld::LocalFirmware();
  p_info->vendor_id = firmware.vendorId;
  p_info->product_id = firmware.productId;
  p_info->firmware_version = firmware.version;
  return TRUE;
}

void CBtIf::OnInquiryComplete(BOOL, short) {}
void CBtIf::OnDeviceResponded(BD_ADDR, DEV_CLASS, BD_NAME, BOOL) {}
void CBtIf::OnDiscoveryComplete() {}
