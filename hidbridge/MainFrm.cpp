// CMainFrame: the start-up checks, the frame's bars and panes, its
// commands with their enable rules, and hiding on minimise.
#include "MainFrm.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "AboutDlg.h"
#include "Configuration.h"
#include "EnumProcess.h"
#include "LogMessage.h"
#include "Pendry.h"
#include "PendryView.h"
#include "setupapi.h"

// Checks for the radio and the stack server while the client area is being created, then builds
// the bars and passes commands on to the view. CFrameWnd::OnCreate leads to OnCreateClient, so the
// checks, which can block for many seconds, run before the status bar and toolbar exist. A failed
// check posts WM_CLOSE and lets creation go on. Commands, enable rules and hook messages reach the
// view through GetPendryView, which gives null until the view is set up.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

// {36FC9E60-C465-11CF-8056-444553540000}
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

const char* const kRadioPrefixes[] = {
    "USB\\VID_044e&PID_3001", "USB\\VID_049F&PID_0027", "USB\\VID_04BF&PID_030A", "USB\\VID_04BF&PID_0309",
    "USB\\VID_04BF&PID_0310", "USB\\VID_0BDB&PID_1000", "USB\\VID_0BDB&PID_1002", "USB\\VID_0A12&PID_0001",
    "USB\\VID_08EA&PID_ABBA", "USB\\VID_0A5C&PID_2039", "USB\\VID_0A12&PID_ffff", "USB\\VID_08EA&PID_ABBB",
    "USB\\VID_04BF&PID_030B", "USB\\VID_04BF&PID_030C", "USB\\VID_04BF&PID_0311", "USB\\VID_049F&PID_0036",
    "USB\\VID_044e&PID_ffff", "USB\\VID_0B7A&PID_07D0", "USB\\VID_0C10&PID_0000"};

constexpr const char* kServerName = "Halvern.exe";
constexpr int kServerScans = 9;
constexpr DWORD kServerScanPauseMs = 2000;
constexpr const char* kNoServerText = "Halvern does not exist, please launch it \n and restart Corvale Management.";

}  // namespace

// A toolbar command takes two entries: one for its action and one for its enable rule. The last
// two messages carry the hook's switch key and cursor positions.
CMainFrame::CMainFrame() {
  MapCommand(ID_INQUIRE, &CMainFrame::OnInquire);
  MapCommand(ID_CONNECT, &CMainFrame::OnConnect);
  MapCommand(ID_DISCONNECT, &CMainFrame::OnDisconnect);
  MapCommand(ID_HID_SWITCH, &CMainFrame::OnHidSwitch);
  MapCommand(ID_CONFIGURATION, &CMainFrame::OnConfiguration);
  MapUpdateCommandUI(ID_INQUIRE, &CMainFrame::OnUpdateAlways);
  MapUpdateCommandUI(ID_CONFIGURATION, &CMainFrame::OnUpdateAlways);
  MapUpdateCommandUI(ID_CONNECT, &CMainFrame::OnUpdateConnect);
  MapUpdateCommandUI(ID_DISCONNECT, &CMainFrame::OnUpdateDisconnect);
  MapUpdateCommandUI(ID_HID_SWITCH, &CMainFrame::OnUpdateHidSwitch);
  MapMessage(WM_HID_SWITCH_KEY, &CMainFrame::OnHidSwitchKey);
  MapMessage(WM_HID_CURSOR_POS, &CMainFrame::OnHidCursorPos);
}

CMainFrame::~CMainFrame() = default;

// Walks the present devices of the USB class and stops at the first match. A device whose
// identifier cannot be read is skipped, and a device set that cannot be opened counts as no radio.
BOOL CMainFrame::FindLocalRadio() {
  HDEVINFO set = SetupDiGetClassDevsA(&kUsbClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return FALSE;
  BOOL found = FALSE;
  SP_DEVINFO_DATA data{};
  // SetupDiEnumDeviceInfo fails unless cbSize is set beforehand.
  data.cbSize = sizeof(data);
  for (DWORD i = 0; !found && SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    char id[200] = {};  // room for any instance identifier
    if (!SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof(id), nullptr)) continue;
    for (const char* prefix : kRadioPrefixes) {
      // Comparing just the prefix's length ignores what follows the product number, such as a
      // revision or serial part.
      if (std::strncmp(id, prefix, std::strlen(prefix)) == 0) {
        found = TRUE;
        break;
      }
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

CString CMainFrame::StackServerPath() {
  char dir[128] = {};
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessary\\Install", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // One byte is held back so that the zeroed buffer stays terminated even if the stored string
    // has no terminator.
    DWORD size = sizeof(dir) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, "INSTALLDIR", nullptr, &type, reinterpret_cast<LPBYTE>(dir), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      dir[0] = 0;
    RegCloseKey(key);
  }
  // No separator is added, so INSTALLDIR has to end in a backslash for the result to be a full
  // path.
  return CString(dir) + kServerName;
}

// Compares each process with the bare name, the name cut to 15 characters, and the full path,
// ignoring case. "Halvern.exe" has 11 characters, so the cut form equals it; the two would differ
// for a name longer than 15.
BOOL CMainFrame::IsStackServerRunning(const CString& path) {
  CEnumProcess processes;
  PROCESSENTRY32 entry{};
  char cut[16] = {};
  std::strncpy(cut, kServerName, 15);
  for (BOOL more = processes.GetProcessFirst(&entry); more; more = processes.GetProcessNext(&entry)) {
    if (strcasecmp(entry.szExeFile, kServerName) == 0 || strcasecmp(entry.szExeFile, cut) == 0 ||
        strcasecmp(entry.szExeFile, path) == 0)
      return TRUE;
  }
  return FALSE;
}

// The pause follows each failed scan, the last one included, so a server that never appears costs
// 9 x 2000 ms = 18 seconds on the calling thread.
BOOL CMainFrame::WaitForStackServer(const CString& path) {
  for (int scan = 0; scan < kServerScans; ++scan) {
    if (IsStackServerRunning(path)) {
      HidTrace("Halvern is Running!");
      return TRUE;
    }
    Sleep(kServerScanPauseMs);
  }
  return FALSE;
}

// Waits for a running server, starts it if none is found, then waits again. With a launch that
// succeeds but no process showing up, the two waits add up to about 36 seconds before the message
// box.
void CMainFrame::CheckStackServer() {
  const CString path = StackServerPath();
  if (WaitForStackServer(path)) return;
  // WinExec reports success with a value above 31.
  if (WinExec(path, SW_SHOWDEFAULT) < 32) {
    ::MessageBoxA(m_hWnd, kNoServerText, "Corvale", MB_OK);
    PostMessage(WM_CLOSE);
    return;
  }
  if (!WaitForStackServer(path)) {
    ::MessageBoxA(m_hWnd, kNoServerText, "Corvale", MB_OK | MB_ICONEXCLAMATION);
    PostMessage(WM_CLOSE);
  }
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) {
  if (!FindLocalRadio()) {
    ::MessageBoxA(m_hWnd, "Local Bluetooth device does not exist, please insert it \n and restart Corvale Management.",
                  "Corvale", MB_OK | MB_ICONEXCLAMATION);
    // Posted rather than sent, so the frame is not destroyed in the middle of its own creation;
    // the server check below still runs.
    PostMessage(WM_CLOSE);
  }
  CheckStackServer();

  // Without Shift the base class makes the single view from the context, and the splitter is never
  // created.
  if (!GetAsyncKeyState(VK_SHIFT)) return CFrameWnd::OnCreateClient(cs, context);
  g_bLogPane = TRUE;
  CRect client;
  GetClientRect(&client);
  if (!m_wndSplitter.CreateStatic(this, 2, 1)) return FALSE;
  // The lower pane gets three tenths of the height and the upper one seven: a client height of 400
  // gives 120 and 280.
  if (!m_wndSplitter.CreateView(1, 0, RUNTIME_CLASS(CLogMessage), CSize(client.Width(), client.Height() * 3 / 10),
                                context)) {
    HidTrace("Fail to create CLogMessage!");
    return FALSE;
  }
  if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CPendryView), CSize(client.Width(), client.Height() * 7 / 10),
                                context)) {
    HidTrace("Fail to create CPendryView!");
    return FALSE;
  }
  // Commands and focus go to the device view in the top row, not to the log.
  SetActiveView(static_cast<CView*>(m_wndSplitter.GetPane(0, 0)));
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  // The start-up checks and the panes are done inside this call. Returning -1 here or below makes
  // window creation fail.
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndStatusBar.Create(this)) return -1;
  CString idle;
  idle.LoadString(IDS_STATUS_IDLE);
  m_wndStatusBar.SetPaneText(0, idle);
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
      !m_wndToolBar.LoadToolBar(IDR_TOOLBAR)) {
    HidTrace("Fail to create tool bar!");
    return -1;
  }
  SetIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME), TRUE);
  MoveWindow(200, 200, 600, 400);
  // Replaces the position just set, while the 600 x 400 size stays.
  CenterWindow();
  SetMenu(nullptr);
  return 0;
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  // Size messages also come before the splitter exists, and in runs without the log pane.
  if (g_bLogPane && m_wndSplitter.m_hWnd) {
    CRect client;
    GetClientRect(&client);
    // Keeps the 7:3 split as the frame changes size. The lower bound of 1 matters when the client
    // area has almost no height: 1 * 7 / 10 is 0. The new height takes effect with RecalcLayout.
    m_wndSplitter.SetRowInfo(0, std::max(static_cast<int>(client.Height()) * 7 / 10, 1), 0);
    m_wndSplitter.RecalcLayout();
  }
}

void CMainFrame::OnDestroy() {
  // Messages still queued for the frame would reach a window that is gone.
  MSG msg;
  while (::PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE)) Sleep(100);
  CFrameWnd::OnDestroy();
}

void CMainFrame::OnNcLButtonDown(UINT hitTest, CPoint point) {
  if (hitTest == HTMINBUTTON) {
    ShowWindow(SW_MINIMIZE);
    // Hiding after minimising also removes the taskbar button.
    ShowWindow(SW_HIDE);
  }
  CFrameWnd::OnNcLButtonDown(hitTest, point);
}

CPendryView* CMainFrame::GetPendryView() const { return g_pView; }

void CMainFrame::SetStateIcon(HICON icon) { SetIcon(icon, TRUE); }

void CMainFrame::OnInquire() {
  if (CPendryView* view = GetPendryView()) view->InquireDevices(FALSE);
}

void CMainFrame::OnConnect() {
  if (CPendryView* view = GetPendryView()) view->ConnectFromToolbar();
}

void CMainFrame::OnDisconnect() {
  if (CPendryView* view = GetPendryView()) view->DisconnectFromToolbar();
}

void CMainFrame::OnHidSwitch() {
  if (CPendryView* view = GetPendryView()) view->HidSwitch();
}

// Works on copies: the dialog starts from the shared flags and they are written back on OK, so
// Cancel changes nothing. Clearing the multi-connection box when it was set gives multi = FALSE
// and disable = TRUE; leaving it alone calls neither view method.
void CMainFrame::OnConfiguration() {
  CConfiguration dialog(this);
  {
    // Released before DoModal, which runs its own message loop; holding it there would stall the
    // channel threads for as long as the dialog is open.
    CSharedLock lock;
    dialog.m_bAutoSwitch = g_bAutoSwitch;
    dialog.m_bMultiConnection = g_bMultiConnection;
  }
  if (dialog.DoModal() != IDOK) return;
  BOOL enable = FALSE, disable = FALSE;
  {
    CSharedLock lock;
    g_bAutoSwitch = dialog.m_bAutoSwitch ? TRUE : FALSE;
    // Reduced to TRUE or FALSE so that the comparison below sees a real change and not two
    // different nonzero values.
    const BOOL multi = dialog.m_bMultiConnection ? TRUE : FALSE;
    if (multi != g_bMultiConnection) {
      g_bMultiConnection = multi;
      enable = multi;
      disable = !multi;
    }
  }
  // The view is called once the lock has been released.
  if (CPendryView* view = GetPendryView()) {
    if (enable) view->EnableMultiConnection();
    if (disable) view->DisableMultiConnection();
  }
  HidTrace("AutoSwitch = %d, g_bMultiConnection = %d", g_bAutoSwitch, g_bMultiConnection);
}

void CMainFrame::OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }

void CMainFrame::OnUpdateConnect(CCmdUI* ui) {
  CPendryView* view = GetPendryView();
  // With no view yet the button stays disabled.
  ui->Enable(view && view->CanConnect());
}

void CMainFrame::OnUpdateDisconnect(CCmdUI* ui) {
  CPendryView* view = GetPendryView();
  ui->Enable(view && view->CanDisconnect());
}

void CMainFrame::OnUpdateHidSwitch(CCmdUI* ui) {
  CPendryView* view = GetPendryView();
  ui->Enable(view && view->CanHidSwitch());
}

LRESULT CMainFrame::OnHidSwitchKey(WPARAM wParam, LPARAM lParam) {
  // Posted, so the switch runs later from the view's queue and this handler returns at once.
  if (CPendryView* view = GetPendryView()) ::PostMessageA(view->m_hWnd, WM_HID_SWITCH_KEY, wParam, lParam);
  return 0;
}

// The hook window's cursor positions; the frame's right edge is one pixel
// nearer than the view's.
LRESULT CMainFrame::OnHidCursorPos(WPARAM x, LPARAM y) {
  // A screen 1920 pixels wide passes 1919 as the right edge.
  if (CPendryView* view = GetPendryView()) view->OnCursorAt(static_cast<int>(x), static_cast<int>(y), g_nScreenWidth - 1);
  return 0;
}
