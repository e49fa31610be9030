// CBTHIDControl: listening or connecting on the control PSM, and what the
// SDK reports of the control channel.
#include "BTHIDControl.h"

#include "ChannelRules.h"
#include "Pendry.h"
#include "PendryView.h"

IMPLEMENT_DYNCREATE(CBTHIDControl, CBTHIDChannel)

namespace {
const ChannelKind kControlKind = {"CBTHIDControl -- Terminate self", "Fail to create L2CAP Control channel.", false};
}  // namespace

CBTHIDControl::CBTHIDControl() { MapThreadMessage(WM_STOP_THREAD, &CBTHIDControl::OnStopThread); }

CBTHIDControl::CBTHIDControl(HWND owner, UINT16 psm) : CBTHIDControl() {
  m_hOwner = owner;
  m_nPsm = psm;
}

CBTHIDControl::~CBTHIDControl() = default;

BOOL CBTHIDControl::InitInstance() {
  HidTrace("CBTHIDControl::InitInstance()");
  return StartChannel(this, g_pView ? g_pView->m_pControlIf : nullptr, kControlKind, &CBTHIDControl::Relisten);
}

int CBTHIDControl::ExitInstance() {
  HidTrace("CBTHIDControl::ExitInstance()");
  return CBTHIDChannel::ExitInstance();
}

void CBTHIDControl::Relisten() {
  if (CPendryView* view = g_pView) RelistenChannel(this, view->m_pControlIf, view->m_pServerControl, kControlKind);
}

void CBTHIDControl::OnStopThread(WPARAM, LPARAM) {
  HidTrace("CBTHIDControl::OnStopThread()");
  Disconnect();
  ::PostThreadMessageA(m_nThreadID, WM_QUIT, 0, 0);
}

void CBTHIDControl::OnIncomingConnection() {
  Accept(L2CAP_DEFAULT_MTU);
  CSharedLock lock;
  if (g_pView) g_pView->m_bControlConnected = FALSE;
}

void CBTHIDControl::OnConnected() {
  HidTrace("CBTHIDControl::OnConnected()");
  CPendryView* view = g_pView;
  if (!view) return;
  CSharedLock lock;
  view->m_bControlConnected = TRUE;
  // Whichever channel connects second announces the connection.
  if (view->m_bInterruptConnected && !view->m_bClientConnected && !g_bConnectCompleted)
    ::PostMessageA(view->m_hWnd, WM_CONNECT_COMPLETE, 0, 0);
}

void CBTHIDControl::OnDataReceived(void* p_data, UINT16 length) {
  CPendryView* view = g_pView;
  if (view && p_data) view->OnControlMessage(this, {static_cast<const BYTE*>(p_data), length});
}

void CBTHIDControl::OnRemoteDisconnected(UINT16 reason) {
  CPendryView* view = g_pView;
  BOOL server;
  {
    CSharedLock lock;
    g_bConnectCompleted = FALSE;
    if (view) {
      view->m_bControlConnected = FALSE;
      view->m_bClientConnected = FALSE;
    }
    if (reason == L2CAP_CONN_REFUSED_REASON) {
      Disconnect();
      g_bServerMode = TRUE;
      return;
    }
    server = g_bServerMode;
  }
  if (server) Relisten();
  CSharedLock lock;
  ClearPeer();
}
