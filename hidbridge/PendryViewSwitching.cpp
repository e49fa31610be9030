// CPendryView's control switching: the triggers (cursor at a screen edge,
// Ctrl+F1, the "HID Switch" command), the hook library and the hook window
// that deliver them, the control messages from peers, the count of
// controlling clients, and the probes that find a silent peer.
#include <array>
#include <cstring>
#include <vector>

#include "BTHIDControl.h"
#include "BTHIDInterrupt.h"
#include "HidReports.h"
#include "MainFrm.h"
#include "MousePad.h"
#include "PendryView.h"

namespace {

constexpr int kHookWindowBytes = 8;
constexpr DWORD kHookCursorMessage = 0x0200;  // WM_MOUSEMOVE
constexpr DWORD kHookKeyMessage = 0x0100;     // WM_KEYDOWN

// Last slot of `slots` whose peer is `peer` (null when none is).
template <class Channel>
Channel* LastSlotOf(Channel* (&slots)[kServerSlots], const BD_ADDR peer) {
  Channel* found = nullptr;
  for (Channel* slot : slots)
    if (slot && slot->HasPeer(peer)) found = slot;
  return found;
}

void PostEndRemoteControl(CPendryView* view) {
  if (view->m_pCapture && view->m_pCapture->m_hWnd)
    ::PostMessageA(view->m_pCapture->m_hWnd, WM_END_REMOTE_CONTROL, 0, 0);
}

// The hook window (outside the NT family): the hook library reaches the
// program through it, and it tells the main frame.
LRESULT CALLBACK HookWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    case WM_COPYDATA: {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      HWND frame = g_hMainFrame;
      if (!copy || !frame) return TRUE;
      if (copy->dwData == kHookCursorMessage) {
        POINT at;
        ::GetCursorPos(&at);
        ::SendMessageA(frame, WM_HID_CURSOR_POS, static_cast<WPARAM>(at.x), static_cast<LPARAM>(at.y));
      } else if (copy->dwData == kHookKeyMessage && copy->cbData >= sizeof(SnarelMessageData) &&
                 ::GetAsyncKeyState(VK_CONTROL) &&
                 static_cast<const SnarelMessageData*>(copy->lpData)->wParam == VK_F1) {
        ::SendMessageA(frame, WM_HID_SWITCH_KEY, 0, 0);
      }
      return TRUE;
    }
  }
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

DWORD WINAPI HookWindowThread(LPVOID instance) {
  HWND window = ::CreateWindowExA(0, SNAREL_HOOK_CLASS, SNAREL_HOOK_TITLE, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  static_cast<HINSTANCE>(instance), nullptr);
  if (!window) return 0;
  MSG msg;
  while (::IsWindow(window) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return 0;
}

}  // namespace

void CPendryView::SendSwitch(CBTHIDControl* control, CBTHIDInterrupt* interrupt, BYTE position) {
  hidreport::Send(control, hidreport::SwitchOutput(position));
  hidreport::Send(interrupt, hidreport::SwitchInput(position));
}

BOOL CPendryView::SendEdgeSwitches(CBTHIDControl* control, CBTHIDInterrupt* interrupt, int x, int y,
                                   int rightEdge) {
  BOOL hit = FALSE;
  if (x <= 0) {
    SendSwitch(control, interrupt, hidreport::kEdgeLeft);
    hit = TRUE;
  }
  if (x >= rightEdge) {
    SendSwitch(control, interrupt, hidreport::kEdgeRight);
    hit = TRUE;
  }
  if (y <= 0) {
    SendSwitch(control, interrupt, hidreport::kEdgeTop);
    hit = TRUE;
  }
  return hit;
}

void CPendryView::StartRemoteControl() {
  {
    CSharedLock lock;
    g_bRemoteControl = TRUE;
  }
  if (m_pCapture && m_pCapture->m_hWnd) ::PostMessageA(m_pCapture->m_hWnd, WM_START_REMOTE_CONTROL, 0, 0);
}

void CPendryView::RecountControlling() {
  int controlling = 0;
  for (CBTHIDInterrupt* slot : m_pServerInterrupt)
    if (slot && slot->m_bPeerControlling) ++controlling;
  SlaveControlCount = controlling;
  HidTrace("SlaveControlCount = %d", SlaveControlCount);
}

// ---------------------------------------------------------------------------
// Triggers.

void CPendryView::OnCursorAt(int x, int y, int rightEdge) {
  CSharedLock lock;
  if (!g_bAutoSwitch || g_bRemoteControl) return;
  if (g_bServerMode && SlaveCount > 0) {
    if (x <= 0) HidTrace("xPos <= 0");
    if (x >= rightEdge) HidTrace("xPos >= horzres");
    if (y <= 0) HidTrace("yPos <= 0");
    CBTHIDControl* control = LastSlotOf(m_pServerControl, g_CurrentRemote);
    CBTHIDInterrupt* interrupt = LastSlotOf(m_pServerInterrupt, g_CurrentRemote);
    if (!control && !interrupt) return;
    if (!SendEdgeSwitches(control, interrupt, x, y, rightEdge)) return;
    if (interrupt) interrupt->m_bPeerControlling = FALSE;
    RecountControlling();
  } else if (!g_bServerMode && m_bClientConnected) {
    if (SendEdgeSwitches(m_pClientControl, m_pClientInterrupt, x, y, rightEdge)) StartRemoteControl();
  }
}

LRESULT CPendryView::OnHidCursorPos(WPARAM x, LPARAM y) {
  OnCursorAt(static_cast<int>(x), static_cast<int>(y), g_nScreenWidth);
  return 0;
}

BOOL CPendryView::OnCopyData(CWnd*, COPYDATASTRUCT* data) {
  if (!data || data->dwData != kHookCursorMessage) return TRUE;
  HidTrace("WM_MOUSEMOVE");
  CSharedLock lock;
  if (!g_bAutoSwitch || g_bRemoteControl || !m_bClientConnected || m_bWaitIncoming) return TRUE;
  POINT at;
  ::GetCursorPos(&at);
  if (SendEdgeSwitches(m_pClientControl, m_pClientInterrupt, at.x, at.y, g_nScreenWidth)) StartRemoteControl();
  return TRUE;
}

LRESULT CPendryView::OnHidSwitchKey(WPARAM, LPARAM) {
  OnUserKeyboard();
  return 0;
}

void CPendryView::OnUserKeyboard() {
  HidTrace("OnUserKeyboard");
  CSharedLock lock;
  if (g_bServerMode || !m_bClientConnected) return;
  if (g_bRemoteControl) {
    hidreport::Send(m_pClientControl, hidreport::Release());
    PostEndRemoteControl(this);
    return;
  }
  SendSwitch(m_pClientControl, m_pClientInterrupt, hidreport::kCentre);
  StartRemoteControl();
}

void CPendryView::HidSwitch() {
  CSharedLock lock;
  if (!g_bServerMode) {
    SendSwitch(m_pClientControl, m_pClientInterrupt, hidreport::kCentre);
    StartRemoteControl();
    return;
  }
  for (int i = 0; i < kServerSlots; ++i) {
    if (m_pServerControl[i] && m_pServerControl[i]->HasPeer(g_CurrentRemote))
      hidreport::Send(m_pServerControl[i], hidreport::SwitchOutput(hidreport::kCentre));
    if (m_pServerInterrupt[i] && m_pServerInterrupt[i]->HasPeer(g_CurrentRemote)) {
      hidreport::Send(m_pServerInterrupt[i], hidreport::SwitchInput(hidreport::kCentre));
      m_pServerInterrupt[i]->m_bPeerControlling = FALSE;
      RecountControlling();
    }
  }
}

// ---------------------------------------------------------------------------
// Control messages (SDK thread).

void CPendryView::OnControlMessage(CBTHIDControl* channel, std::span<const BYTE> packet) {
  const auto message = hidreport::ParseControl(packet);
  if (!message) return;
  BOOL blink = FALSE;
  {
    CSharedLock lock;
    CBTHIDInterrupt* slot = nullptr;
    int index = 0;
    for (; index < kServerSlots; ++index) {
      if (m_pServerInterrupt[index] && m_pServerInterrupt[index]->HasPeer(channel->m_RemoteBdAddr)) {
        slot = m_pServerInterrupt[index];
        break;
      }
    }
    HidTrace("InterruptIndex = %d", slot ? index : -1);
    switch (message->command) {
      case HID_CMD_SWITCH:
        if (g_bServerMode && slot) {
          slot->m_bPeerControlling = TRUE;
          RecountControlling();
        }
        if (g_bRemoteControl) {
          // The peer hands control back to this client.
          HidTrace("Minimize the window");
          g_bRemoteControl = FALSE;
          g_nSwitchBackEdge = message->position;
          PostEndRemoteControl(this);
        }
        blink = !g_bAutoSwitch && g_bServerMode;
        break;
      case HID_CMD_RELEASE:
        if (slot) {
          slot->m_bPeerControlling = FALSE;
          RecountControlling();
        }
        break;
      case HID_CMD_PROBE:
        HidTrace("Received probe packet");
        if (g_bServerMode) {
          if (slot) slot->m_bProbeReceived = TRUE;
        } else if (m_pClientInterrupt) {
          m_pClientInterrupt->m_bProbeReceived = TRUE;
        }
        break;
    }
  }
  // The tray belongs to the user-interface thread.
  if (blink)
    RunOnViewThread([this] {
      ShowSwitchBackBalloon();
      BlinkTrayIcon();
    });
}

// ---------------------------------------------------------------------------
// Probes.

void CPendryView::OnProbeSend() {
  CSharedLock lock;
  if (!g_bServerMode) {
    if (m_bClientConnected && m_pClientControl) hidreport::Send(m_pClientControl, hidreport::Probe());
    return;
  }
  if (SlaveCount <= 0) return;
  for (CBTHIDControl* slot : m_pServerControl) {
    if (!slot || slot->IsIdle()) continue;
    HidTrace("Send probe packet");
    hidreport::Send(slot, hidreport::Probe());
  }
}

void CPendryView::OnProbeCheck() {
  BOOL server, clientLost = FALSE, lastLost = FALSE;
  BD_ADDR clientPeer = {};
  std::vector<std::array<UINT8, BD_ADDR_LEN>> lostPeers;
  {
    CSharedLock lock;
    server = g_bServerMode;
    if (!server && m_bClientConnected && m_pClientInterrupt) {
      if (m_pClientInterrupt->m_bProbeReceived) {
        m_pClientInterrupt->m_bProbeReceived = FALSE;
      } else {
        clientLost = TRUE;
        std::memcpy(clientPeer, m_pClientInterrupt->m_RemoteBdAddr, BD_ADDR_LEN);
      }
    } else if (server && SlaveCount > 0) {
      for (CBTHIDInterrupt*& slot : m_pServerInterrupt) {
        if (!slot || slot->IsIdle()) continue;
        if (slot->m_bProbeReceived) {
          slot->m_bProbeReceived = FALSE;
          continue;
        }
        CBTHIDInterrupt* interrupt = slot;
        std::array<UINT8, BD_ADDR_LEN> peer;
        std::memcpy(peer.data(), interrupt->m_RemoteBdAddr, BD_ADDR_LEN);
        lostPeers.push_back(peer);
        interrupt->Disconnect();
        // As for a disconnect command: no callback follows.
        m_bControlConnected = FALSE;
        m_bInterruptConnected = FALSE;
        for (CBTHIDControl* control : m_pServerControl) {
          if (control && control->HasPeer(peer.data())) {
            control->Disconnect();
            control->ClearPeer();
            control->Relisten();
            break;
          }
        }
        // The re-listen rule may retire the thread, which then frees
        // itself: everything else about the slot is settled first.
        interrupt->ClearPeer();
        if (SlaveCount > 0) {
          --SlaveCount;
          HidTrace("SlaveCount = %d", SlaveCount);
        }
        const BOOL wasControlling = interrupt->m_bPeerControlling;
        interrupt->m_bPeerControlling = FALSE;
        interrupt->Relisten();
        if (wasControlling) RecountControlling();
        if (SlaveCount == 0) lastLost = TRUE;
      }
    }
  }
  for (const auto& peer : lostPeers) SetRowState(peer.data(), "In range");
  if (lastLost) {
    PlayCue("sad.wav");
    ShowStatus(IDS_STATUS_IDLE);
    SetStateIcon(IDI_TRAY_IDLE);
  }
  if (!clientLost) return;

  PostEndRemoteControl(this);
  SetRowState(clientPeer, "In range");
  PlayCue("sad.wav");
  ShowStatus(IDS_STATUS_IDLE);
  SetStateIcon(IDI_TRAY_IDLE);
  {
    CSharedLock lock;
    m_bControlConnected = FALSE;
    m_bInterruptConnected = FALSE;
    m_bClientConnected = FALSE;
    g_bConnectCompleted = FALSE;
    g_bServerMode = TRUE;
  }
  OpenServer();
  {
    CSharedLock lock;
    m_bWaitIncoming = TRUE;
    if (m_pClientInterrupt) m_pClientInterrupt->Disconnect();
    if (m_pClientControl) m_pClientControl->Disconnect();
    // The peer went silent rather than being disconnected by anyone: look
    // for it again and reconnect when it is back in range.
    if (g_pKnownDevice && std::memcmp(g_pKnownDevice->address, clientPeer, BD_ADDR_LEN) == 0)
      m_bReconnectKnown = TRUE;
  }
  HidTrace("Probe timeout, disconnect...");
}

// ---------------------------------------------------------------------------
// The hook library.

void CPendryView::InstallHooks() {
  if (g_bWinNT) {
    m_hHookLibrary = LoadLibraryA("Snarel.dll");
    if (!m_hHookLibrary) return;
    if (auto install = reinterpret_cast<InstallHookFn>(GetProcAddress(m_hHookLibrary, "InstallHook")))
      install(m_hWnd, TRUE);
    return;
  }
  HINSTANCE instance = AfxGetInstanceHandle();
  WNDCLASSA hookClass{};
  hookClass.lpfnWndProc = &HookWindowProc;
  hookClass.cbWndExtra = kHookWindowBytes;
  hookClass.hInstance = instance;
  hookClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  hookClass.lpszClassName = SNAREL_HOOK_CLASS;
  ::RegisterClassA(&hookClass);
  m_hHookThread = ::CreateThread(nullptr, 0, &HookWindowThread, instance, 0, nullptr);
  m_hHookLibrary = LoadLibraryA("Snarel.dll");
  if (!m_hHookLibrary) return;
  if (auto proc = reinterpret_cast<HOOKPROC>(GetProcAddress(m_hHookLibrary, "AllMessageProc")))
    m_hMessageHook = ::SetWindowsHookExA(WH_GETMESSAGE, proc, m_hHookLibrary, 0);
}

void CPendryView::RemoveHooks() {
  if (m_hHookLibrary && g_bWinNT) {
    if (auto install = reinterpret_cast<InstallHookFn>(GetProcAddress(m_hHookLibrary, "InstallHook")))
      install(m_hWnd, FALSE);
  }
  if (m_hMessageHook) {
    ::UnhookWindowsHookEx(m_hMessageHook);
    m_hMessageHook = nullptr;
  }
  if (m_hHookLibrary) {
    FreeLibrary(m_hHookLibrary);
    m_hHookLibrary = nullptr;
  }
  if (m_hHookThread) {
    // The hook window goes with its thread.
    if (HWND window = ::FindWindowA(SNAREL_HOOK_CLASS, SNAREL_HOOK_TITLE)) ::PostMessageA(window, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(m_hHookThread, 5000);
    CloseHandle(m_hHookThread);
    m_hHookThread = nullptr;
  }
}
