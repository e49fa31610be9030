// CPendryView's connection management: the server slot pool, the connect
// request with its service discovery and time-out, the completion of a
// connection on either side, and the two disconnect commands.
#include <cstring>

#include "BTHIDControl.h"
#include "BTHIDInterrupt.h"
#include "ChannelRules.h"
#include "HidServiceRecord.h"
#include "MainFrm.h"
#include "PendryView.h"

namespace {

constexpr UINT kConnectTimeoutMs = 20000;
constexpr UINT kNoticeMs = 1000;

// The program's messages carry the exclamation icon.
void Warn(HWND owner, LPCSTR text, LPCSTR caption = "Corvale") {
  ::MessageBoxA(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

// Replaces the client channel in `slot` (an old thread is stopped, with the
// wait) by a new one that connects to `target`; FALSE when it cannot be
// started.
template <class Channel>
BOOL StartClientChannel(CPendryView* view, Channel*& slot, UINT16 psm, const BD_ADDR target) {
  Channel* old;
  {
    CSharedLock lock;
    old = slot;
    slot = nullptr;
  }
  view->StopChannelThread(old);
  auto* channel = new Channel(view->m_hWnd, psm);
  std::memcpy(channel->m_RemoteBdAddr, target, BD_ADDR_LEN);
  {
    CSharedLock lock;
    slot = channel;
  }
  if (StartChannelThread(channel)) return TRUE;
  CSharedLock lock;
  if (slot == channel) slot = nullptr;
  return FALSE;
}

// Stops a server slot's thread without waiting; call under CSharedLock.
template <class Channel>
void RetireSlot(Channel*& slot) {
  slot->Disconnect();
  slot->PostThreadMessage(WM_STOP_THREAD, 0, 0);
  slot = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Server slots.

void CPendryView::OpenServer() {
  HidTrace("OpenServer()");
  BOOL multi;
  {
    CSharedLock lock;
    g_bServerMode = TRUE;
    multi = g_bMultiConnection;
  }
  if (multi) {
    for (int i = 0; i < kServerSlots; ++i) {
      if (!m_pServerControl[i] &&
          !CreateSlotThread(m_pServerControl[i], m_hWnd, hidrecord::kControlPsm, "Fail to create control channel"))
        return;
      if (!m_pServerInterrupt[i] && !CreateSlotThread(m_pServerInterrupt[i], m_hWnd, hidrecord::kInterruptPsm,
                                                      "Fail to create interrupt channel"))
        return;
    }
    return;
  }
  HidTrace("Create only one server interface");
  if (CreateSlotThread(m_pServerInterrupt[0], m_hWnd, hidrecord::kInterruptPsm, "Fail to create Interrupt channel"))
    CreateSlotThread(m_pServerControl[0], m_hWnd, hidrecord::kControlPsm, "Fail to create Interrupt channel");
}

void CPendryView::CloseServer() {
  HidTrace("CloseServer()");
  CSharedLock lock;
  g_bServerMode = FALSE;
  for (int i = 0; i < kServerSlots; ++i) {
    if (m_pServerControl[i]) RetireSlot(m_pServerControl[i]);
    if (m_pServerInterrupt[i]) RetireSlot(m_pServerInterrupt[i]);
  }
}

void CPendryView::EnableMultiConnection() {
  HidTrace("EnableMultiConnection()");
  {
    CSharedLock lock;
    if (!g_bServerMode) return;
  }
  for (int i = 0; i < kServerSlots; ++i) {
    if (!m_pServerInterrupt[i] && !CreateSlotThread(m_pServerInterrupt[i], m_hWnd, hidrecord::kInterruptPsm,
                                                    "Fail to create Interrupt channel"))
      return;
    if (!m_pServerControl[i] &&
        !CreateSlotThread(m_pServerControl[i], m_hWnd, hidrecord::kControlPsm, "Fail to create Interrupt channel"))
      return;
  }
}

void CPendryView::DisableMultiConnection() {
  HidTrace("DisableMultiConnection()");
  int idleInterrupts = 0;
  {
    CSharedLock lock;
    if (!g_bServerMode) return;
    for (int i = 0; i < kServerSlots; ++i) {
      if (m_pServerInterrupt[i] && m_pServerInterrupt[i]->IsIdle()) {
        RetireSlot(m_pServerInterrupt[i]);
        ++idleInterrupts;
      }
      if (m_pServerControl[i] && m_pServerControl[i]->IsIdle()) RetireSlot(m_pServerControl[i]);
    }
  }
  // Busy slots keep their peers and retire by the re-listen rule later.
  if (idleInterrupts < kServerSlots) return;
  HidTrace("All server interface is idle");
  if (CreateSlotThread(m_pServerInterrupt[0], m_hWnd, hidrecord::kInterruptPsm, "Fail to create Interrupt channel"))
    CreateSlotThread(m_pServerControl[0], m_hWnd, hidrecord::kControlPsm, "Fail to create Interrupt channel");
}

void CPendryView::ReopenServer() {
  {
    CSharedLock lock;
    g_bServerMode = TRUE;
  }
  OpenServer();
  CSharedLock lock;
  m_bWaitIncoming = TRUE;
  g_bDiscovering = FALSE;
}

// ---------------------------------------------------------------------------
// Starting a connect request.

void CPendryView::OnLButtonDblClk(UINT flags, CPoint point) {
  ConnectFromList();
  CListView::OnLButtonDblClk(flags, point);
}

void CPendryView::OnConnectContext() { ConnectFromList(); }

void CPendryView::ConnectFromList() {
  BOOL discovering, server, clientConnected, slaves;
  {
    CSharedLock lock;
    discovering = g_bDiscovering;
    server = g_bServerMode;
    clientConnected = m_bClientConnected;
    slaves = SlaveCount > 0;
  }
  if (discovering) return Warn(m_hWnd, "Cannot initiate another connection request until previous one is over");
  if (server && slaves) return Warn(m_hWnd, "Server is not allowed to initiate any HID connection request.");
  if (!server && clientConnected) return Warn(m_hWnd, "Client is not allowed to make more than one HID connection.");
  if (server) {
    {
      CSharedLock lock;
      m_bWaitIncoming = FALSE;
      g_bServerMode = FALSE;
    }
    CloseServer();
    StopClientChannels();
  }
  {
    CSharedLock lock;
    m_bReconnectKnown = FALSE;
  }
  ConnectRequest();
}

void CPendryView::ConnectFromToolbar() {
  // The row the person selected wins over the remembered peer, which is
  // the target only when no row is selected.
  if (GetListCtrl().GetNextItem(-1, LVNI_SELECTED) >= 0) {
    CSharedLock lock;
    m_bReconnectKnown = FALSE;
  }
  CloseServerAndConnect();
}

void CPendryView::CloseServerAndConnect() {
  BOOL discovering;
  {
    CSharedLock lock;
    discovering = g_bDiscovering;
  }
  if (discovering) return Warn(m_hWnd, "Cannot initiate another connection request until previous one is over");
  {
    CSharedLock lock;
    g_bServerMode = FALSE;
  }
  CloseServer();
  {
    CSharedLock lock;
    m_bWaitIncoming = FALSE;
  }
  ConnectRequest();
}

void CPendryView::ReconnectKnownPeer() {
  {
    CSharedLock lock;
    if (!m_bReconnectKnown || !g_pKnownDevice || g_bDiscovering || m_bClientConnected ||
        (g_bServerMode && SlaveCount > 0))
      return;
    // Only a peer that answered the inquiry is tried: one that is away
    // would cost a failed discovery and a message every minute.
    const DeviceRecord* record = g_pDeviceList;
    while (record && std::memcmp(record->address, g_pKnownDevice->address, BD_ADDR_LEN) != 0) record = record->next;
    if (!record) return;
  }
  HidTrace("Reconnect %s", static_cast<LPCSTR>(AddressText(m_KnownAddress)));
  CloseServerAndConnect();
}

void CPendryView::ConnectRequest() {
  BOOL waitIncoming, known;
  {
    CSharedLock lock;
    g_bConnectCompleted = FALSE;
    m_nRemoteControlPsm = 0;
    m_nRemoteInterruptPsm = 0;
    waitIncoming = m_bWaitIncoming;
    known = m_bReconnectKnown && g_pKnownDevice;
  }
  if (!waitIncoming) {
    if (known) {
      CSharedLock lock;
      std::memcpy(m_TargetAddress, g_pKnownDevice->address, BD_ADDR_LEN);
    } else {
      CListCtrl& list = GetListCtrl();
      const int row = list.GetNextItem(-1, LVNI_SELECTED);
      if (row < 0) {
        Warn(m_hWnd, "Choose one device to connect", "Warning");
        // A server closed for this request must not be left without
        // listening threads.
        BOOL closed;
        {
          CSharedLock lock;
          closed = !g_bServerMode && !m_bClientConnected;
        }
        if (closed) ReopenServer();
        return;
      }
      {
        CSharedLock lock;
        g_nSelectedItem = row;
        g_pSelectedDevice = reinterpret_cast<DeviceRecord*>(list.GetItemData(row));
      }
      StopInquiry();
      CSharedLock lock;
      std::memcpy(m_TargetAddress, g_pSelectedDevice->address, BD_ADDR_LEN);
    }
  }
  {
    CSharedLock lock;
    g_bDiscovering = FALSE;
  }
  HANDLE worker = ::CreateThread(nullptr, 0, &CPendryView::DiscoveryWorker, this, 0, nullptr);
  if (worker) CloseHandle(worker);
}

DWORD WINAPI CPendryView::DiscoveryWorker(LPVOID param) {
  auto* view = static_cast<CPendryView*>(param);
  BD_ADDR target;
  {
    CSharedLock lock;
    std::memcpy(target, view->m_TargetAddress, BD_ADDR_LEN);
  }
  if (!view->StartDiscovery(target, nullptr)) return 0;
  {
    CSharedLock lock;
    g_bDiscovering = TRUE;
  }
  view->RunOnViewThread([view] { view->ShowConnecting(TRUE); });
  return 0;
}

// ---------------------------------------------------------------------------
// The discovery's result.

LRESULT CPendryView::OnDiscoveryDone(WPARAM, LPARAM) {
  BOOL waitIncoming;
  {
    CSharedLock lock;
    waitIncoming = m_bWaitIncoming;
  }
  if (waitIncoming) {
    // The discovery was made for a peer that connects to this server.
    BD_ADDR target;
    std::memcpy(target, m_TargetAddress, BD_ADDR_LEN);
    if (ReadPeerRecords(target) > 0) {
      ReadHidAttributes();
      if (m_HidAttr.virtualCable) RememberPeer(target);
      return 0;
    }
    {
      CSharedLock lock;
      g_bServerMode = TRUE;
    }
    OpenServer();
    CSharedLock lock;
    m_bWaitIncoming = TRUE;
    return 0;
  }

  {
    CSharedLock lock;
    const DeviceRecord* target = m_bReconnectKnown && g_pKnownDevice ? g_pKnownDevice : g_pSelectedDevice;
    if (target) std::memcpy(m_TargetAddress, target->address, BD_ADDR_LEN);
  }
  BD_ADDR target;
  std::memcpy(target, m_TargetAddress, BD_ADDR_LEN);
  if (ReadPeerRecords(target) == 0) {
    Warn(m_hWnd, "Fail to discover HID service");
    ReopenServer();
    return 0;
  }
  if (!ReadPeerPsms() || m_nRemoteControlPsm == 0 || m_nRemoteInterruptPsm == 0) {
    ReopenServer();
    return 0;
  }
  {
    CSharedLock lock;
    if (m_bClientConnected) return 0;
  }
  // Only another copy of this program publishes exactly these two PSMs.
  if (m_nRemoteInterruptPsm != hidrecord::kInterruptPsm || m_nRemoteControlPsm != hidrecord::kControlPsm) {
    ReopenServer();
    return 0;
  }

  if (!StartClientChannel(this, m_pClientControl, hidrecord::kControlPsm, target) ||
      !StartClientChannel(this, m_pClientInterrupt, hidrecord::kInterruptPsm, target)) {
    ReopenServer();
    return 0;
  }
  SetTimer(CONNECT_TIMEOUT_TIMER, kConnectTimeoutMs, nullptr);
  ShowConnecting(TRUE);
  return 0;
}

void CPendryView::OnConnectTimeout() {
  {
    CSharedLock lock;
    g_bDiscovering = FALSE;
  }
  ShowConnecting(FALSE);
  KillTimer(CONNECT_TIMEOUT_TIMER);
  {
    // A client thread whose Connect failed has ended and left its slot.
    CSharedLock lock;
    if (m_pClientControl) RetireSlot(m_pClientControl);
    if (m_pClientInterrupt) RetireSlot(m_pClientInterrupt);
  }
  // Every other failed attempt listens again; so does this one.
  ReopenServer();
  Warn(m_hWnd, "Cannot connect to server");
}

void CPendryView::OnConnectRefused() {
  KillTimer(CONNECT_TIMEOUT_TIMER);
  ShowConnecting(FALSE);
  Warn(m_hWnd, "Request is refused by server device");
  ReopenServer();
}

void CPendryView::StopClientChannels() {
  CBTHIDChannel* interrupt;
  CBTHIDChannel* control;
  {
    CSharedLock lock;
    interrupt = m_pClientInterrupt;
    control = m_pClientControl;
    m_pClientInterrupt = nullptr;
    m_pClientControl = nullptr;
  }
  StopChannelThread(interrupt);
  StopChannelThread(control);
}

// ---------------------------------------------------------------------------
// Completion.

void CPendryView::ShowConnectedNotice() {
  PlayCue("happy.wav");
  if (!m_pConnectedNotice) {
    auto notice = std::make_unique<CDialog>(IDD_CONNECTED_NOTICE);
    if (!notice->Create(IDD_CONNECTED_NOTICE, CWnd::GetDesktopWindow())) return;
    notice->ShowWindow(SW_SHOW);
    m_pConnectedNotice = std::move(notice);
  }
  SetTimer(NOTICE_TIMER, kNoticeMs, nullptr);
}

void CPendryView::CloseConnectedNotice() {
  KillTimer(NOTICE_TIMER);
  if (!m_pConnectedNotice) return;
  m_pConnectedNotice->DestroyWindow();
  m_pConnectedNotice.reset();
}

LRESULT CPendryView::OnConnectComplete(WPARAM, LPARAM) {
  HidTrace("OnConnectComplete()");
  {
    CSharedLock lock;
    g_bDiscovering = FALSE;
  }
  ShowConnecting(FALSE);
  KillTimer(CONNECT_TIMEOUT_TIMER);
  BOOL waitIncoming, server, completed;
  {
    CSharedLock lock;
    waitIncoming = m_bWaitIncoming;
    server = g_bServerMode;
    completed = g_bConnectCompleted;
  }
  ShowStatus(waitIncoming ? IDS_STATUS_SERVER : IDS_STATUS_CLIENT);

  if (server) {
    if (!completed) {
      {
        CSharedLock lock;
        g_bConnectCompleted = TRUE;
      }
      ShowConnectedNotice();
      CSharedLock lock;
      ++SlaveCount;
      HidTrace("SlaveCount = %d", SlaveCount);
      tL2CAP_CONFIG_INFO interruptConfig, controlConfig;
      FillInterruptConfig(&interruptConfig);
      FillControlConfig(&controlConfig);
      for (int i = 0; i < kServerSlots; ++i) {
        if (m_pServerInterrupt[i] && m_pServerInterrupt[i]->HasPeer(m_LastIncomingPeer)) {
          m_pServerInterrupt[i]->Reconfigure(&interruptConfig);
          // The first probe check after a connection must not find the
          // slot silent before the peer's first probe was due.
          m_pServerInterrupt[i]->m_bProbeReceived = TRUE;
        }
        if (m_pServerControl[i] && m_pServerControl[i]->HasPeer(m_LastIncomingPeer))
          m_pServerControl[i]->Reconfigure(&controlConfig);
      }
    }
    SetStateIcon(IDI_TRAY_CONNECTED);
    return 0;
  }

  {
    CSharedLock lock;
    m_bClientConnected = TRUE;
    if (m_pClientInterrupt) m_pClientInterrupt->m_bProbeReceived = TRUE;
  }
  if (!completed) {
    ShowConnectedNotice();
    HidTrace("Reconfiguration()");
    CSharedLock lock;
    g_bConnectCompleted = TRUE;
    tL2CAP_CONFIG_INFO config;
    FillInterruptConfig(&config);
    if (m_pClientInterrupt) m_pClientInterrupt->Reconfigure(&config);
    FillControlConfig(&config);
    if (m_pClientControl) m_pClientControl->Reconfigure(&config);
  }
  int row;
  {
    CSharedLock lock;
    row = g_nSelectedItem;
  }
  GetListCtrl().SetItemText(row, 2, "Connected");
  ReadHidAttributes();
  if (m_HidAttr.virtualCable) RememberPeer(m_TargetAddress);
  SetStateIcon(IDI_TRAY_CONNECTED);
  return 0;
}

// ---------------------------------------------------------------------------
// Disconnecting.

BOOL CPendryView::DisconnectSelectedClient() {
  BOOL found = FALSE, last = FALSE;
  {
    CSharedLock lock;
    if (!g_pSelectedDevice) return FALSE;
    const UINT8* peer = g_pSelectedDevice->address;
    for (int i = 0; i < kServerSlots; ++i) {
      if (CBTHIDControl* control = m_pServerControl[i]; control && control->HasPeer(peer)) {
        control->Disconnect();
        control->ClearPeer();
        control->Relisten();
      }
      if (CBTHIDInterrupt* interrupt = m_pServerInterrupt[i]; interrupt && interrupt->HasPeer(peer)) {
        interrupt->Disconnect();
        interrupt->ClearPeer();
        // A peer that is gone no longer has control.
        interrupt->m_bPeerControlling = FALSE;
        interrupt->Relisten();
        found = TRUE;
      }
    }
    if (!found) return FALSE;
    // No callback follows a disconnect made here: the half-connection
    // flags would otherwise announce the next peer's first channel as a
    // whole connection.
    m_bControlConnected = FALSE;
    m_bInterruptConnected = FALSE;
    RecountControlling();
    if (SlaveCount > 0) {
      --SlaveCount;
      HidTrace("SlaveCount = %d", SlaveCount);
    }
    last = SlaveCount == 0;
  }
  if (last) ConnectionEnded();
  return TRUE;
}

void CPendryView::DisconnectFromToolbar() {
  ShowStatus(IDS_STATUS_IDLE);
  CListCtrl& list = GetListCtrl();
  const int row = list.GetNextItem(-1, LVNI_SELECTED);
  BOOL server;
  {
    CSharedLock lock;
    server = g_bServerMode;
    // The device to disconnect is the one the person selected.
    if (row >= 0) {
      g_nSelectedItem = row;
      g_pSelectedDevice = reinterpret_cast<DeviceRecord*>(list.GetItemData(row));
    }
  }
  if (server && row < 0) return Warn(m_hWnd, "Choose one device to disconnect");
  BD_ADDR clientPeer;
  BOOL haveClient;
  {
    CSharedLock lock;
    haveClient = m_pClientInterrupt != nullptr;
    if (haveClient) std::memcpy(clientPeer, m_pClientInterrupt->m_RemoteBdAddr, BD_ADDR_LEN);
    m_bReconnectKnown = FALSE;
  }
  if (haveClient) SetRowState(clientPeer, "In range");

  if (server) {
    if (!DisconnectSelectedClient()) return Warn(m_hWnd, "Choose one connected device to disconnect");
  } else {
    {
      CSharedLock lock;
      m_bInterruptConnected = FALSE;
      m_bControlConnected = FALSE;
      m_bClientConnected = FALSE;
      if (m_pClientInterrupt) m_pClientInterrupt->Disconnect();
      if (m_pClientControl) m_pClientControl->Disconnect();
    }
    ConnectionEnded();
    OpenServer();
  }
  CSharedLock lock;
  g_bConnectCompleted = FALSE;
  g_bServerMode = TRUE;
  m_bWaitIncoming = TRUE;
}

void CPendryView::OnDisconnectContext() {
  ShowStatus(IDS_STATUS_IDLE);
  CListCtrl& list = GetListCtrl();
  const int row = list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return Warn(m_hWnd, "Choose one device to disconnect");
  BOOL server;
  {
    CSharedLock lock;
    g_nSelectedItem = row;
    g_pSelectedDevice = reinterpret_cast<DeviceRecord*>(list.GetItemData(row));
    server = g_bServerMode;
    m_bReconnectKnown = FALSE;
  }
  if (server) {
    if (!DisconnectSelectedClient()) return Warn(m_hWnd, "Choose one connected device to disconnect");
  } else {
    BOOL connectedPeer;
    {
      CSharedLock lock;
      connectedPeer = m_pClientInterrupt && g_pSelectedDevice && m_pClientInterrupt->HasPeer(g_pSelectedDevice->address);
    }
    if (!connectedPeer) return Warn(m_hWnd, "Choose one connected device to disconnect");
    {
      CSharedLock lock;
      m_bClientConnected = FALSE;
      m_pClientInterrupt->Disconnect();
      m_bInterruptConnected = FALSE;
      if (m_pClientControl) m_pClientControl->Disconnect();
      m_bControlConnected = FALSE;
    }
    ConnectionEnded();
    OpenServer();
  }
  list.SetItemText(row, 2, "In range");
  CSharedLock lock;
  m_bClientConnected = FALSE;
  g_bConnectCompleted = FALSE;
  g_bServerMode = TRUE;
  m_bWaitIncoming = TRUE;
}
