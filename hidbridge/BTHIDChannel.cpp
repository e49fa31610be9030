// CBTHIDChannel: what both channel ends share: the thread's start, the
// peer address and the channel configurations.
#include "BTHIDChannel.h"

#include <cstring>

#include "BTHIDControl.h"
#include "BTHIDInterrupt.h"
#include "Pendry.h"
#include "PendryView.h"

IMPLEMENT_DYNCREATE(CBTHIDChannel, CWinThread)

void FillInterruptConfig(tL2CAP_CONFIG_INFO* config) {
  std::memset(config, 0, sizeof(*config));
  config->mtu_present = TRUE;
  config->mtu = L2CAP_DEFAULT_MTU;
  config->qos_present = TRUE;
  config->qos.service_type = 1;  // best effort
  config->qos.token_rate = 100;
  config->qos.token_bucket_size = 1;
  config->qos.peak_bandwidth = 100;
}

void FillControlConfig(tL2CAP_CONFIG_INFO* config) {
  std::memset(config, 0, sizeof(*config));
  config->mtu_present = TRUE;
  config->mtu = L2CAP_DEFAULT_MTU;
  config->qos_present = TRUE;
  config->qos.service_type = 1;
  config->qos.token_rate = 800;
  config->qos.token_bucket_size = 8;
  config->qos.peak_bandwidth = 0;
}

CBTHIDChannel::CBTHIDChannel() { std::memset(m_RemoteBdAddr, 0, sizeof(m_RemoteBdAddr)); }

CBTHIDChannel::~CBTHIDChannel() {
  // A thread that ends on its own (a client whose Connect failed) leaves
  // its slot: from then on the slot counts as empty.
  CSharedLock lock;
  CPendryView* view = g_pView;
  if (!view) return;
  auto forget = [this](auto*& slot) {
    if (static_cast<CBTHIDChannel*>(slot) == this) slot = nullptr;
  };
  forget(view->m_pClientControl);
  forget(view->m_pClientInterrupt);
  for (auto*& slot : view->m_pServerControl) forget(slot);
  for (auto*& slot : view->m_pServerInterrupt) forget(slot);
}

BOOL CBTHIDChannel::InitInstance() { return TRUE; }

int CBTHIDChannel::ExitInstance() { return CWinThread::ExitInstance(); }

BOOL CBTHIDChannel::IsIdle() const {
  static const BD_ADDR zero = {};
  return std::memcmp(m_RemoteBdAddr, zero, BD_ADDR_LEN) == 0;
}

BOOL CBTHIDChannel::HasPeer(const BD_ADDR address) const {
  return std::memcmp(m_RemoteBdAddr, address, BD_ADDR_LEN) == 0;
}

void CBTHIDChannel::ClearPeer() { std::memset(m_RemoteBdAddr, 0, sizeof(m_RemoteBdAddr)); }

BOOL StartChannelThread(CBTHIDChannel* channel) {
  if (!channel->CreateThread()) {
    delete channel;
    return FALSE;
  }
  channel->SetThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
  return TRUE;
}
