// CMousePad: the capture window.  It is made hidden; while capturing it
// covers the screen, holds the mouse, and sends every key and mouse
// message as an input report to the peer this machine drives.
#include "MousePad.h"

#include <algorithm>
#include <cstring>

#include "BTHIDInterrupt.h"
#include "HidReports.h"
#include "Pendry.h"
#include "PendryView.h"

namespace {

// Modifier bits of the keyboard report.
constexpr BYTE kLeftCtrl = 0x01;
constexpr BYTE kLeftShift = 0x02;
constexpr BYTE kLeftAlt = 0x04;
constexpr BYTE kLeftWin = 0x08;
constexpr BYTE kRightCtrl = 0x10;
constexpr BYTE kRightShift = 0x20;
constexpr BYTE kRightAlt = 0x40;
constexpr BYTE kRightWin = 0x80;

// Scan codes of the Windows keys.
constexpr UINT kLeftWinScan = 0x5B;
constexpr UINT kRightWinScan = 0x5C;

// How long the notice of the remote-control mode stays up.
constexpr DWORD kNoticeMs = 1000;
// Near these margins the captured cursor goes back to the middle, so that
// relative movement never stops at an edge.
constexpr int kSideMargin = 10;
constexpr int kTopMargin = 10;
constexpr int kBottomMargin = 30;
// Where the cursor comes back when control returns from a peer.
constexpr int kReturnSideInset = 10;
constexpr int kReturnBottomInset = 30;

BOOL Capturing() {
  CSharedLock lock;
  return g_bRemoteControl;
}

SIZE ScreenSize() {
  CSharedLock lock;
  return SIZE{g_nScreenWidth, g_nScreenHeight};
}

// Writes on the client interrupt channel, when there is one.
template <std::size_t N>
void SendToPeer(const std::array<BYTE, N>& packet) {
  CL2CapConn* channel = nullptr;
  {
    CSharedLock lock;
    if (g_pView) channel = g_pView->m_pClientInterrupt;
  }
  hidreport::Send(channel, packet);
}

// The modifier bit of a key by its scan code: the first rule that matches.
// The generic Ctrl, Shift and Alt are tested before the right-hand keys, so
// those set the left-hand bits.
BYTE ModifierBit(UINT scan) {
  const UINT sided = MapVirtualKeyA(scan, MAPVK_VSC_TO_VK_EX);
  const UINT generic = MapVirtualKeyA(scan, MAPVK_VSC_TO_VK);
  if (sided == VK_LCONTROL || generic == VK_CONTROL) return kLeftCtrl;
  if (sided == VK_LSHIFT || generic == VK_SHIFT) return kLeftShift;
  if (sided == VK_LMENU || generic == VK_MENU) return kLeftAlt;
  if (scan == kLeftWinScan) return kLeftWin;
  if (sided == VK_RCONTROL) return kRightCtrl;
  if (sided == VK_RSHIFT) return kRightShift;
  if (sided == VK_RMENU) return kRightAlt;
  if (scan == kRightWinScan) return kRightWin;
  return 0;
}

BYTE ButtonsOf(UINT flags) {
  return static_cast<BYTE>(((flags & MK_LBUTTON) ? hidreport::kLeftButton : 0) |
                           ((flags & MK_RBUTTON) ? hidreport::kRightButton : 0));
}

}  // namespace

CMousePad::CMousePad() : CDialog(IDD_MOUSEPAD) {
  MapMessage(WM_RBUTTONDBLCLK, &CMousePad::OnRButtonDblClk);
  MapMessage(WM_START_REMOTE_CONTROL, &CMousePad::OnStartRemoteControl);
  MapMessage(WM_END_REMOTE_CONTROL, &CMousePad::OnEndRemoteControl);
}

BOOL CMousePad::OnInitDialog() {
  CDialog::OnInitDialog();
  {
    CSharedLock lock;
    g_bRemoteControl = FALSE;
    g_bAutoSwitch = FALSE;
  }
  POINT cursor{};
  ::GetCursorPos(&cursor);
  m_LastPosition = CPoint(cursor.x, cursor.y);
  m_nOverflow = 0;
  m_bLeftDown = FALSE;
  m_bRightDown = FALSE;
  ModifyStyleEx(0, WS_EX_TRANSPARENT);
  ShowWindow(SW_SHOWMAXIMIZED);
  ShowWindow(SW_HIDE);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Keyboard.

BOOL CMousePad::PreTranslateMessage(MSG* msg) {
  if (!Capturing()) return CDialog::PreTranslateMessage(msg);
  const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  // Ctrl+F1 reaches this system's program through the hook while the
  // keys are still down here: tell the peer that nothing is held.
  if (key && !g_bWinNT && (GetKeyState(VK_CONTROL) & 0x8000) && msg->wParam == VK_F1) {
    SendToPeer(hidreport::KeyboardRelease());
    m_ReportState[0] = 0;
    return CDialog::PreTranslateMessage(msg);
  }
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) return CDialog::PreTranslateMessage(msg);
  if (msg->wParam == VK_F1) HidTrace("F1 event");
  const BYTE usage = keyusage::UsageOf(static_cast<UINT>(msg->wParam));
  const UINT scan = (static_cast<UINT>(msg->lParam) >> 16) & 0xFF;
  const BYTE bit = ModifierBit(scan);
  BOOL rollOver = FALSE;
  if (msg->message == WM_KEYDOWN) {
    if (usage < keyusage::kNoUsage) rollOver = PressUsage(usage);
    m_ReportState[0] |= bit;
    if (bit == kLeftCtrl) HidTrace("Send ctrl pressed data to remote side");
  } else {
    if (usage < keyusage::kNoUsage) ReleaseUsage(usage);
    m_ReportState[0] ^= bit;
    if (bit == kLeftCtrl) HidTrace("Send ctrl released data to remote side");
  }
  SendKeyboard(rollOver);
  if (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) {
    HidTrace("Don't dispatch");
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

BOOL CMousePad::PressUsage(BYTE usage) {
  BYTE* places = m_ReportState + 2;
  BYTE* end = places + hidreport::kKeyPlaces;
  if (std::find(places, end, usage) != end) return FALSE;  // held: a repeat
  BYTE* free = std::find(places, end, BYTE{0});
  if (free != end) {
    *free = usage;
    return FALSE;
  }
  // A repeat of a key that already waits does not queue it twice.
  BYTE* waiting = m_Overflow + m_nOverflow;
  if (std::find(m_Overflow, waiting, usage) == waiting && m_nOverflow < keyusage::kUsageCount)
    m_Overflow[m_nOverflow++] = usage;
  return TRUE;
}

void CMousePad::ReleaseUsage(BYTE usage) {
  BYTE* places = m_ReportState + 2;
  BYTE* end = places + hidreport::kKeyPlaces;
  BYTE* held = std::find(places, end, usage);
  if (held != end) {
    // The later places move forward; the last takes the first key that
    // waits, if any.
    std::copy(held + 1, end, held);
    end[-1] = 0;
    if (m_nOverflow > 0) {
      end[-1] = m_Overflow[0];
      std::copy(m_Overflow + 1, m_Overflow + m_nOverflow, m_Overflow);
      --m_nOverflow;
    }
    return;
  }
  // A key that never got a place stops waiting for one.
  BYTE* waiting = m_Overflow + m_nOverflow;
  BYTE* queued = std::find(m_Overflow, waiting, usage);
  if (queued == waiting) return;
  std::copy(queued + 1, waiting, queued);
  --m_nOverflow;
}

void CMousePad::SendKeyboard(BOOL rollOver) {
  BYTE state[8];
  std::memcpy(state, m_ReportState, sizeof state);
  if (rollOver) std::fill(state + 2, state + 2 + hidreport::kKeyPlaces, hidreport::kRollOver);
  SendToPeer(hidreport::Keyboard(state));
}

// ---------------------------------------------------------------------------
// Mouse.

void CMousePad::SendMouse(BYTE buttons, int dx, int dy) { SendToPeer(hidreport::Mouse(buttons, dx, dy)); }

void CMousePad::OnMouseMove(UINT flags, CPoint point) {
  if (!Capturing()) return;
  // Positions are the cursor's on the screen, which the window covers.
  ClientToScreen(&point);
  const SIZE screen = ScreenSize();
  int x = std::clamp(static_cast<int>(point.x), 0, static_cast<int>(screen.cx));
  int y = std::clamp(static_cast<int>(point.y), 0, static_cast<int>(screen.cy));
  SendMouse(ButtonsOf(flags), x - m_LastPosition.x, y - m_LastPosition.y);
  if (x < kSideMargin || x > screen.cx - kSideMargin) {
    x = screen.cx / 2;
    HidTrace("SetCursorPos(%d,%d)", x, y);
    SetCursorPos(x, y);
  }
  if (y < kTopMargin || y > screen.cy - kBottomMargin) {
    y = screen.cy / 2;
    HidTrace("SetCursorPos(%d,%d)", x, y);
    SetCursorPos(x, y);
  }
  m_LastPosition = CPoint(x, y);
}

void CMousePad::OnLButtonDown(UINT flags, CPoint) {
  if (!Capturing()) return;
  HidTrace("LButton down");
  m_bLeftDown = TRUE;
  if (m_bRightDown) {
    EndCapture();
    return;
  }
  SendMouse(static_cast<BYTE>(hidreport::kLeftButton | (ButtonsOf(flags) & hidreport::kRightButton)), 0, 0);
}

void CMousePad::OnLButtonUp(UINT flags, CPoint) {
  if (!Capturing()) return;
  HidTrace("LButton up");
  m_bLeftDown = FALSE;
  SendMouse(static_cast<BYTE>(ButtonsOf(flags) & hidreport::kRightButton), 0, 0);
}

void CMousePad::OnLButtonDblClk(UINT, CPoint) {
  if (!Capturing()) return;
  // The second press of a double click: a press and a release.
  SendMouse(hidreport::kLeftButton, 0, 0);
  SendMouse(0, 0, 0);
}

void CMousePad::OnRButtonDown(UINT flags, CPoint) {
  if (!Capturing()) return;
  HidTrace("RButton dwon");
  m_bRightDown = TRUE;
  if (m_bLeftDown) {
    EndCapture();
    return;
  }
  SendMouse(static_cast<BYTE>(hidreport::kRightButton | (ButtonsOf(flags) & hidreport::kLeftButton)), 0, 0);
}

void CMousePad::OnRButtonUp(UINT flags, CPoint) {
  if (!Capturing()) return;
  HidTrace("RButton Up");
  m_bRightDown = FALSE;
  SendMouse(static_cast<BYTE>(ButtonsOf(flags) & hidreport::kLeftButton), 0, 0);
}

LRESULT CMousePad::OnRButtonDblClk(WPARAM, LPARAM) {
  // The way out of the program when capturing cannot be ended otherwise.
  ::PostQuitMessage(0);
  return 0;
}

// ---------------------------------------------------------------------------
// Start and end of capturing.

LRESULT CMousePad::OnStartRemoteControl(WPARAM, LPARAM) {
  const SIZE screen = ScreenSize();
  m_LastPosition = CPoint(screen.cx / 2, screen.cy / 2);

  CDialog notice;
  if (notice.Create(IDD_NOTICE, this)) {
    notice.ShowWindow(SW_SHOW);
    Sleep(kNoticeMs);
    notice.DestroyWindow();
  }

  if (!m_bCursorHidden) {
    ::ShowCursor(FALSE);
    m_bCursorHidden = TRUE;
  }
  SetCapture();
  ShowWindow(SW_RESTORE);
  ShowWindow(SW_SHOWMAXIMIZED);
  // Showing a window maximised activates it: the keys come here.
  SetFocus();

  // Keys still on their way (the chord that started capturing) belong to
  // the local session.
  MSG msg;
  while (::PeekMessageA(&msg, m_hWnd, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) HidTrace("GetMessage successfully!");
  return 0;
}

LRESULT CMousePad::OnEndRemoteControl(WPARAM, LPARAM) {
  EndCapture();
  return 0;
}

void CMousePad::EndCapture() {
  {
    CSharedLock lock;
    g_bRemoteControl = FALSE;
  }
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // The end can be asked for more than once (a hand-back and a lost
  // peer); the cursor's show count stays balanced.
  if (m_bCursorHidden) {
    ::ShowCursor(TRUE);
    m_bCursorHidden = FALSE;
  }
  ShowWindow(SW_HIDE);
  m_bLeftDown = FALSE;
  m_bRightDown = FALSE;

  SendMouse(0, 0, 0);
  SendToPeer(hidreport::KeyboardRelease());
  // The peer was just told that nothing is held; so is this side, or a key
  // whose release went to another window would be pressed again with the
  // first key of the next capture.
  std::memset(m_ReportState, 0, sizeof m_ReportState);
  m_nOverflow = 0;

  BYTE edge;
  {
    CSharedLock lock;
    edge = g_nSwitchBackEdge;
  }
  const SIZE screen = ScreenSize();
  switch (edge) {
    case hidreport::kEdgeLeft: SetCursorPos(screen.cx - kReturnSideInset, screen.cy / 2); break;
    case hidreport::kEdgeRight: SetCursorPos(kReturnSideInset, screen.cy / 2); break;
    case hidreport::kEdgeTop: SetCursorPos(screen.cx / 2, screen.cy - kReturnBottomInset); break;
    default: break;
  }
}
