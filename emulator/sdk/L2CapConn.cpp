// CL2CapConn over the stack's channels.
#include "L2CapConn.h"

#include <cstring>

#include "sdk_runtime.h"

struct CL2CapConnImpl : tessary::EventTarget {
  explicit CL2CapConnImpl(CL2CapConn* owner)
      : owner(owner), runtime(tessary::Runtime::Get()), token(runtime.Add(this)) {}

  void OnHostEvent(const btworld::HostEvent& e) override {
    using Kind = btworld::HostEvent::Kind;
    switch (e.kind) {
      case Kind::incoming_connection:
        std::memcpy(owner->m_RemoteBdAddr, e.address.data(), BD_ADDR_LEN);
        owner->OnIncomingConnection();
        break;
      case Kind::connected:
        owner->m_dwRemoteMtu = e.mtu;
        owner->OnConnected();
        break;
      case Kind::data: {
        btworld::Bytes copy = e.data;
        owner->OnDataReceived(copy.data(), static_cast<UINT16>(copy.size()));
        break;
      }
      case Kind::remote_disconnected:
        owner->OnRemoteDisconnected(e.reason);
        break;
      default:
        break;
    }
  }

  CL2CapConn* owner;
  tessary::Runtime& runtime;  // the radio of the creating thread's machine
  uint32_t token;
};

CL2CapConn::CL2CapConn() : m_RemoteBdAddr{}, m_pImpl(std::make_unique<CL2CapConnImpl>(this)) {}

CL2CapConn::~CL2CapConn() {
  m_pImpl->runtime.Remove(m_pImpl->token);
  m_pImpl->runtime.Link().Disconnect(m_pImpl->token);
}

BOOL CL2CapConn::Listen(CL2CapIf* p_if) {
  if (!p_if || !p_if->IsRegistered()) return FALSE;
  return m_pImpl->runtime.Link().Listen(m_pImpl->token, p_if->GetPsm()) ? TRUE : FALSE;
}

BOOL CL2CapConn::Accept(UINT16 desired_mtu) {
  if (!m_pImpl->runtime.Link().Accept(m_pImpl->token, desired_mtu)) return FALSE;
  m_dwLocalMtu = desired_mtu;
  return TRUE;
}

BOOL CL2CapConn::Reject(UINT16 reason) {
  return m_pImpl->runtime.Link().Reject(m_pImpl->token, reason) ? TRUE : FALSE;
}

BOOL CL2CapConn::Connect(CL2CapIf* p_if, BD_ADDR p_bd_addr, UINT16 desired_mtu) {
  if (!p_if || !p_if->IsRegistered() || !p_bd_addr) return FALSE;
  std::memmove(m_RemoteBdAddr, p_bd_addr, BD_ADDR_LEN);
  if (!m_pImpl->runtime.Link().Connect(m_pImpl->token, p_if->GetPsm(), tessary::ToAddress(m_RemoteBdAddr),
                                              desired_mtu))
    return FALSE;
  m_dwLocalMtu = desired_mtu;
  return TRUE;
}

BOOL CL2CapConn::Reconfigure(tL2CAP_CONFIG_INFO* p_cfg) {
  if (!p_cfg) return FALSE;
  btworld::ChannelConfig c;
  c.mtuPresent = p_cfg->mtu_present != FALSE;
  c.mtu = p_cfg->mtu;
  c.qosPresent = p_cfg->qos_present != FALSE;
  c.serviceType = p_cfg->qos.service_type;
  c.tokenRate = p_cfg->qos.token_rate;
  c.tokenBucketSize = p_cfg->qos.token_bucket_size;
  c.peakBandwidth = p_cfg->qos.peak_bandwidth;
  c.latency = p_cfg->qos.latency;
  c.delayVariation = p_cfg->qos.delay_variation;
  c.flushTimeoutPresent = p_cfg->flush_to_present != FALSE;
  c.flushTimeout = p_cfg->flush_to;
  const bool ok = m_pImpl->runtime.Link().Reconfigure(m_pImpl->token, c);
  p_cfg->result = ok ? 0 : 1;
  return ok ? TRUE : FALSE;
}

BOOL CL2CapConn::SwitchRole(MASTER_SLAVE_ROLE new_role) {
  return m_pImpl->runtime.Link().SwitchRole(m_pImpl->token, static_cast<uint8_t>(new_role)) ? TRUE : FALSE;
}

BOOL CL2CapConn::Write(void* p_data, UINT16 length, UINT16* p_len_written) {
  if (p_len_written) *p_len_written = 0;
  if (!p_data && length) return FALSE;
  const auto* bytes = static_cast<const uint8_t*>(p_data);
  if (!m_pImpl->runtime.Link().Write(m_pImpl->token, btworld::ByteView(bytes, length))) return FALSE;
  if (p_len_written) *p_len_written = length;
  return TRUE;
}

void CL2CapConn::Disconnect() { m_pImpl->runtime.Link().Disconnect(m_pImpl->token); }

void CL2CapConn::OnIncomingConnection() {}
void CL2CapConn::OnConnectPendingReceived() {}
void CL2CapConn::OnConnected() {}
void CL2CapConn::OnDataReceived(void*, UINT16) {}
void CL2CapConn::OnCongestionStatus(BOOL) {}
void CL2CapConn::OnRemoteDisconnected(UINT16) {}
