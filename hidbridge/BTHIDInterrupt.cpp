// CBTHIDInterrupt: listening or connecting on the interrupt PSM, and what
// the SDK reports of the interrupt channel.
#include "BTHIDInterrupt.h"

#include <array>
#include <cstring>

#include "ChannelRules.h"
#include "HidReports.h"
#include "KeyUsage.h"
#include "Pendry.h"
#include "MousePad.h"
#include "PendryView.h"

IMPLEMENT_DYNCREATE(CBTHIDInterrupt, CBTHIDChannel)

namespace {
const ChannelKind kInterruptKind = {"CBTHIDInterrupt -- Terminate self", "Fail to create L2CAP Interrupt channel.", true};

// The keys of modifier bits 0..7.  Systems outside the NT family inject
// the generic Ctrl, Shift and Alt for either hand.
constexpr BYTE kModifierKeysNT[8] = {VK_LCONTROL, VK_LSHIFT, VK_LMENU, VK_LWIN,
                                     VK_RCONTROL, VK_RSHIFT, VK_RMENU, VK_RWIN};
constexpr BYTE kModifierKeys9x[8] = {VK_CONTROL, VK_SHIFT, VK_MENU, VK_LWIN, VK_CONTROL, VK_SHIFT, VK_MENU, VK_RWIN};
constexpr BYTE kLeftCtrlBit = 0x01;

// Where a switch report leaves this machine's cursor: at the side
// opposite the edge the sender's cursor left by, or in the middle.
constexpr int kSwitchInset = 30;

bool IsKeyUsage(BYTE usage) { return usage > keyusage::kLastNonKey && usage < keyusage::kUsageCount; }

bool Holds(const BYTE* keys, BYTE usage) { return std::memchr(keys, usage, hidreport::kKeyPlaces) != nullptr; }

void InjectKey(BYTE vk, BYTE scan, bool down) { keybd_event(vk, scan, down ? 0 : KEYEVENTF_KEYUP, 0); }

void PlaceBySwitch(BYTE position, int width, int height) {
  switch (position) {
    case hidreport::kEdgeLeft: SetCursorPos(width - kSwitchInset, height / 2); break;
    case hidreport::kEdgeRight: SetCursorPos(kSwitchInset, height / 2); break;
    case hidreport::kEdgeTop: SetCursorPos(width / 2, height - kSwitchInset); break;
    case hidreport::kCentre: SetCursorPos(width / 2, height / 2); break;
    default: break;
  }
}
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
  if (p_data) OnInputReport({static_cast<const BYTE*>(p_data), length});
}

void CBTHIDInterrupt::OnInputReport(std::span<const BYTE> packet) {
  const auto report = hidreport::ParseInput(packet);
  if (!report) return;
  if (const auto* keyboard = std::get_if<hidreport::KeyboardReport>(&*report)) return ApplyKeyboard(*keyboard);
  if (const auto* mouse = std::get_if<hidreport::MouseReport>(&*report)) return ApplyMouse(*mouse);
  int width, height;
  {
    CSharedLock lock;
    width = g_nScreenWidth;
    height = g_nScreenHeight;
  }
  PlaceBySwitch(std::get<hidreport::SwitchReport>(*report).position, width, height);
}

void CBTHIDInterrupt::ApplyKeyboard(const hidreport::KeyboardReport& report) {
  BOOL nt;
  {
    CSharedLock lock;
    nt = g_bWinNT;
  }
  const BYTE* modifierKeys = nt ? kModifierKeysNT : kModifierKeys9x;
  const BYTE modifiers = report.modifiers;
  const BYTE changed = static_cast<BYTE>(modifiers ^ m_KeyState[0]);
  for (int bit = 0; bit < 8; ++bit) {
    const BYTE mask = static_cast<BYTE>(1u << bit);
    if (!(changed & mask)) continue;
    const bool down = (modifiers & mask) != 0;
    if (mask == kLeftCtrlBit)
      HidTrace(down ? "Ctrl key is pressed**********************" : "Ctrl key is released*********************");
    const BYTE key = modifierKeys[bit];
    InjectKey(key, static_cast<BYTE>(MapVirtualKeyA(key, MAPVK_VSC_TO_VK_EX)), down);
  }
  m_KeyState[0] = modifiers;

  // Error roll-over: more keys are held than the report can name; the
  // keys applied so far stay as they are.
  if (report.RollOver()) return;
  const BYTE* keys = report.keys.data();
  BYTE* held = m_KeyState + 2;
  for (int i = 0; i < hidreport::kKeyPlaces; ++i) {
    const BYTE usage = keys[i];
    // A usage named twice in one report goes down once.
    if (!IsKeyUsage(usage) || Holds(held, usage) || std::memchr(keys, usage, i)) continue;
    const BYTE key = static_cast<BYTE>(keyusage::KeyOf(usage));
    InjectKey(key, static_cast<BYTE>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)), true);
  }
  for (int i = 0; i < hidreport::kKeyPlaces; ++i) {
    const BYTE usage = held[i];
    if (!IsKeyUsage(usage) || Holds(keys, usage) || std::memchr(held, usage, i)) continue;
    const BYTE key = static_cast<BYTE>(keyusage::KeyOf(usage));
    InjectKey(key, static_cast<BYTE>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)), false);
  }
  std::memcpy(held, keys, hidreport::kKeyPlaces);
}

void CBTHIDInterrupt::ApplyMouse(const hidreport::MouseReport& report) {
  const BYTE buttons = report.buttons;
  const int dx = report.dx, dy = report.dy;
  DWORD flags = 0;
  if (dx || dy) flags |= MOUSEEVENTF_MOVE;
  constexpr BYTE kButtons = hidreport::kLeftButton | hidreport::kRightButton;
  const BYTE changed = static_cast<BYTE>((buttons ^ m_ButtonState) & kButtons);
  if (changed & hidreport::kLeftButton) {
    const bool down = (buttons & hidreport::kLeftButton) != 0;
    HidTrace(down ? "LButton down" : "LButton up");
    flags |= down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  }
  if (changed & hidreport::kRightButton)
    flags |= (buttons & hidreport::kRightButton) ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
  // mouse_event takes the relative move as signed values in its DWORDs;
  // a report that changes nothing injects nothing.
  if (flags) mouse_event(flags, static_cast<DWORD>(static_cast<LONG>(dx)), static_cast<DWORD>(static_cast<LONG>(dy)), 0, 0);
  m_ButtonState = static_cast<BYTE>(buttons & kButtons);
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
    {
      CSharedLock lock;
      g_bServerMode = TRUE;
    }
    // The message waits on the view's thread, not on the SDK's; then the
    // program listens again, as after any other failed connect.
    view->RunOnViewThread([view] { view->OnConnectRefused(); });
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
