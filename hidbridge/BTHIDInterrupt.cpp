// CBTHIDInterrupt: listening or connecting on the interrupt PSM, and what
// the SDK reports of the interrupt channel.
#include "BTHIDInterrupt.h"

#include <array>
#include <cstring>

#include "ChannelRules.h"
#include "Pendry.h"
#include "MousePad.h"
#include "PendryView.h"

IMPLEMENT_DYNCREATE(CBTHIDInterrupt, CBTHIDChannel)

namespace {
const ChannelKind kInterruptKind = {"CBTHIDInterrupt -- Terminate self", "Fail to create L2CAP Interrupt channel.", true};
}  // namespace

CBTHIDInterrupt::CBTHIDInterrupt() { MapThreadMessage(WM_STOP_THREAD, &CBTHIDInterrupt::OnStopThread); }

CBTHIDInterrupt::CBTHIDInterrupt(HWND owner, UINT16 psm) : CBTHIDInterrupt() {
  m_hOwner = owner;
  m_nPsm = psm;
}

CBTHIDInterrupt::~CBTHIDInterrupt() = default;

BOOL CBTHIDInterrupt::InitInstance() {
  HidTrace("CBTHIDInterrupt::InitInstance()");
  return StartChannel(this, g_pView ? g_pView->m_pInterruptIf : nullptr, kInterruptKind, &CBTHIDInterrupt::Relisten);
}

int CBTHIDInterrupt::ExitInstance() {
  HidTrace("CBTHIDInterrupt::ExitInstance()");
  return CBTHIDChannel::ExitInstance();
}

void CBTHIDInterrupt::Relisten() {
  if (CPendryView* view = g_pView) RelistenChannel(this, view->m_pInterruptIf, view->m_pServerInterrupt, kInterruptKind);
}

void CBTHIDInterrupt::OnStopThread(WPARAM, LPARAM) {
  HidTrace("CBTHIDInterrupt::OnStopThread()");
  Disconnect();
  AfxEndThread(0);
}

void CBTHIDInterrupt::OnIncomingConnection() {
  Accept(L2CAP_DEFAULT_MTU);
  SwitchRole(NEW_MASTER);
  {
    CSharedLock lock;
    g_bConnectCompleted = FALSE;
    if (g_pView) {
      g_pView->m_bInterruptConnected = FALSE;
      g_pView->m_bClientConnected = FALSE;
    }
  }
  HidTrace("Accept incoming connection");
}

void CBTHIDInterrupt::OnConnected() {
  HidTrace("CBTHIDInterrupt::OnConnected()");
  CPendryView* view = g_pView;
  if (!view) return;
  CSharedLock lock;
  if (view->m_bWaitIncoming) {
    std::memcpy(view->m_LastIncomingPeer, m_RemoteBdAddr, BD_ADDR_LEN);
    view->m_bInterruptConnected = TRUE;
    BD_ADDR peer;
    std::memcpy(peer, m_RemoteBdAddr, BD_ADDR_LEN);
    // The rows belong to the view's thread; the hand-over keeps the order,
    // so the rows are in place before the completion below is handled.
    view->RunOnViewThread([view, address = std::to_array(peer)] { view->ShowIncomingPeer(address.data()); });
  } else {
    view->m_bInterruptConnected = TRUE;
    view->m_bReconnectKnown = FALSE;
  }
  if (view->m_bControlConnected && !view->m_bClientConnected && !g_bConnectCompleted)
    ::PostMessageA(view->m_hWnd, WM_CONNECT_COMPLETE, 0, 0);
}

void CBTHIDInterrupt::OnDataReceived(void* p_data, UINT16 length) {
  {
    CSharedLock lock;
    std::memcpy(g_CurrentRemote, m_RemoteBdAddr, BD_ADDR_LEN);
  }
  // Input reports are injected by the report handler that comes with the
  // capture window; until then they are only attributed to their peer.
  (void)p_data;
  (void)length;
}

void CBTHIDInterrupt::OnRemoteDisconnected(UINT16 reason) {
  HidTrace("CBTHIDInterrupt::OnRemoteDisconnected");
  CPendryView* view = g_pView;
  if (!view) return;
  BOOL server, reopen = FALSE;
  {
    CSharedLock lock;
    g_bConnectCompleted = FALSE;
    view->m_bClientConnected = FALSE;
    view->m_bInterruptConnected = FALSE;
    if (g_bServerMode) {
      m_bPeerControlling = FALSE;
      int controlling = 0;
      for (auto* slot : view->m_pServerInterrupt)
        if (slot && slot->m_bPeerControlling) ++controlling;
      SlaveControlCount = controlling;
      HidTrace("SlaveControlCount = %d", SlaveControlCount);
    } else if (view->m_pCapture) {
      ::PostMessageA(view->m_pCapture->m_hWnd, WM_END_REMOTE_CONTROL, 0, 0);
    }
  }
  if (reason == L2CAP_CONN_REFUSED_REASON) {
    Disconnect();
    ::MessageBoxA(nullptr, "Request is refused by server device", "Corvale", MB_OK | MB_ICONEXCLAMATION);
    CSharedLock lock;
    g_bServerMode = TRUE;
    return;
  }
  {
    CSharedLock lock;
    if (g_bServerMode && SlaveCount > 0) {
      --SlaveCount;
      HidTrace("SlaveCount = %d", SlaveCount);
    }
    server = g_bServerMode;
    if (!server && view->m_pClientInterrupt) {
      g_bServerMode = TRUE;
      reopen = TRUE;
    }
  }
  BD_ADDR peer;
  std::memcpy(peer, m_RemoteBdAddr, BD_ADDR_LEN);
  view->RunOnViewThread([view, address = std::to_array(peer)] { view->SetRowState(address.data(), "In range"); });
  if (server)
    Relisten();
  else if (reopen)
    view->RunOnViewThread([view] { view->OpenServer(); });
  BOOL ended;
  {
    CSharedLock lock;
    ClearPeer();
    ended = !g_bServerMode || SlaveCount == 0;
  }
  if (ended) view->RunOnViewThread([view] { view->ConnectionEnded(); });
}
