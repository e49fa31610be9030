// CPendryView: set-up and tear-down, the device list and its rows, the
// inquiry, the tray icon, the server slots and the remembered peer.
#include "PendryView.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "BTHIDControl.h"
#include "BTHIDInterrupt.h"
#include "ChannelRules.h"
#include "HidServiceRecord.h"
#include "MainFrm.h"
#include "MousePad.h"
#include "mmsystem.h"
#include "shellapi.h"

IMPLEMENT_DYNCREATE(CPendryView, CListView)

namespace {

constexpr const char* kNetClassKeyNT = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr const char* kNetClassKey9x = "System\\CurrentControlSet\\Services\\Class\\Net";
constexpr const char* kLanAccessDriver = "Bluetooth LAN Access Server Driver";
constexpr UINT kProbeSendMs = 10000;
constexpr UINT kReinquiryMs = 60000;
constexpr UINT kProbeCheckMs = 20000;
// The blink after a switch: idle and connected in turn, half a second each.
constexpr UINT kBlinkHalfMs = 500;
constexpr int kBlinkSteps = 10;
constexpr int kOtherDeviceImage = 6;
constexpr BYTE kCaptureAlpha = 150;
constexpr DWORD kDuplicateSameAccess = 2;  // DUPLICATE_SAME_ACCESS

using SetLayeredFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM view) {
  const auto* self = reinterpret_cast<const CPendryView*>(view);
  return CPendryView::CompareRecords(reinterpret_cast<const DeviceRecord*>(a), reinterpret_cast<const DeviceRecord*>(b),
                                     self->m_nSortColumn, self->m_bSortAscending);
}

// Lower-cased texts compared as signed bytes over the shorter length; a
// longer text sorts after its prefix, and equal texts count as "less".
int CompareTexts(const char* a, const char* b) {
  const size_t la = std::strlen(a), lb = std::strlen(b);
  const size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<signed char>(std::tolower(static_cast<unsigned char>(a[i])));
    const auto cb = static_cast<signed char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la > lb ? 1 : -1;
}

// Runs `fn` on every instance key of the network adapter class that
// belongs to the LAN access adapter; keys that cannot be opened are skipped.
template <class Fn>
void ForEachLanAccessKey(const CString& classKey, Fn fn) {
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKey, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    char name[8] = {};
    DWORD nameSize = sizeof(name);
    const LONG rc = RegEnumKeyExA(root, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    HKEY sub = nullptr;
    if (RegOpenKeyExA(root, name, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) continue;
    char desc[64] = {};
    DWORD size = sizeof(desc) - 1;
    if (RegQueryValueExA(sub, "DriverDesc", nullptr, nullptr, reinterpret_cast<LPBYTE>(desc), &size) ==
            ERROR_SUCCESS &&
        std::strcmp(desc, kLanAccessDriver) == 0)
      fn(sub);
    RegCloseKey(sub);
  }
  RegCloseKey(root);
}

BOOL ParseAddress(const char* text, BD_ADDR out) {
  unsigned v[6];
  char tail = 0;
  if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
    return FALSE;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<UINT8>(v[i]);
  return TRUE;
}

}  // namespace

CPendryView::CPendryView() {
  MapMessage(WM_VIEW_CALLBACK, &CPendryView::OnViewCallback);
  MapMessage(WM_TRAY_NOTIFY, &CPendryView::OnTrayNotify);
  MapMessage(WM_CONNECT_COMPLETE, &CPendryView::OnConnectComplete);
  MapMessage(WM_DISCOVERY_DONE, &CPendryView::OnDiscoveryDone);
  MapMessage(WM_HID_SWITCH_KEY, &CPendryView::OnHidSwitchKey);
  MapNotifyReflect(LVN_COLUMNCLICK, &CPendryView::OnColumnClick);
  MapCommand(ID_INQUIRE_BT_DEVICES, &CPendryView::OnInquireContext);
  MapCommand(ID_OPEN_HOST_MANAGER, &CPendryView::OnOpenHostManager);
  MapCommand(ID_TRAY_EXIT, &CPendryView::OnTrayExit);
  MapCommand(ID_TRAY_HID_SWITCH, &CPendryView::OnTrayHidSwitch);
  MapCommand(ID_OTHERS, &CPendryView::OnNoAction);
  MapCommand(ID_CONNECT_DEVICE, &CPendryView::OnConnectContext);
  MapCommand(ID_DISCONNECT_DEVICE, &CPendryView::OnDisconnectContext);
  MapMessage(WM_HID_CURSOR_POS, &CPendryView::OnHidCursorPos);
}

CPendryView::~CPendryView() {
  delete m_pCapture;
  RemoveRecordAndPsms();
}

// ---------------------------------------------------------------------------
// Set-up and tear-down.

void CPendryView::OnInitialUpdate() {
  {
    CSharedLock lock;
    g_pView = this;
  }
  g_bWinNT = (GetVersion() & 0x80000000u) == 0;
  m_strNetClassKey = g_bWinNT ? kNetClassKeyNT : kNetClassKey9x;

  CListCtrl& list = GetListCtrl();
  m_ImageList.Create(IDB_DEVICE_TYPES, 16, 0, static_cast<COLORREF>(0x00FFFFFF));
  list.SetImageList(&m_ImageList, LVSIL_SMALL);
  list.InsertColumn(0, "Device Name", LVCFMT_LEFT, 200);
  list.InsertColumn(1, "Bluetooth Address", LVCFMT_LEFT, 150);
  list.InsertColumn(2, "Type", LVCFMT_LEFT, 150);
  list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);

  const CRect none(0, 0, 0, 0);
  if (!m_ConnectAnimate.Create(WS_CHILD | ACS_CENTER | ACS_TRANSPARENT, none, this, IDR_AVI_CONNECTING) ||
      !m_ConnectAnimate.Open(IDR_AVI_CONNECTING))
    HidTrace("Can't open AVI File !!");
  if (!m_InquiryAnimate.Create(WS_CHILD | ACS_CENTER | ACS_TRANSPARENT, none, this, IDR_AVI_INQUIRY) ||
      !m_InquiryAnimate.Open(IDR_AVI_INQUIRY))
    HidTrace("Can't open AVI File !!");
  CenterAnimations();

  AddTrayIcon();
  LoadKnownDevice();

  SetTimer(REINQUIRY_TIMER, kReinquiryMs, nullptr);
  SetTimer(PROBE_SEND_TIMER, kProbeSendMs, nullptr);
  SetTimer(PROBE_CHECK_TIMER, kProbeCheckMs, nullptr);
  HidTrace("Reinquiry timer = %d", static_cast<int>(kReinquiryMs));

  if (!RegisterPsms()) return;

  for (int i = 0; i < kServerSlots; ++i) {
    if (!CreateSlotThread(m_pServerControl[i], m_hWnd, hidrecord::kControlPsm, "Fail to create control channel") ||
        !CreateSlotThread(m_pServerInterrupt[i], m_hWnd, hidrecord::kInterruptPsm, "Fail to create control channel"))
      return;
  }

  {
    CClientDC dc(this);
    g_nScreenWidth = dc.GetDeviceCaps(HORZRES);
    g_nScreenHeight = dc.GetDeviceCaps(VERTRES);
  }

  m_pCapture = new CMousePad;
  if (m_pCapture->Create(IDD_MOUSEPAD, CWnd::GetDesktopWindow()) && g_bWinNT) {
    const LONG style = ::GetWindowLongA(m_pCapture->m_hWnd, GWL_EXSTYLE);
    if (!::SetWindowLongA(m_pCapture->m_hWnd, GWL_EXSTYLE, style | WS_EX_LAYERED) &&
        !(::GetWindowLongA(m_pCapture->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED))
      HidTrace("Failed to SetWindowLong()");
    if (HMODULE user = LoadLibraryA("user32.dll")) {
      if (auto setLayered = reinterpret_cast<SetLayeredFn>(GetProcAddress(user, "SetLayeredWindowAttributes")))
        setLayered(m_pCapture->m_hWnd, 0, kCaptureAlpha, LWA_ALPHA);
      FreeLibrary(user);
    }
  }

  PublishRecord();
  CListView::OnInitialUpdate();
  InstallHooks();
}

void CPendryView::OnDestroy() {
  if (m_pCapture) {
    m_pCapture->DestroyWindow();
    delete m_pCapture;
    m_pCapture = nullptr;
  }
  RemoveHooks();
  KillTimer(BLINK_TIMER);
  CloseConnectedNotice();
  HidTrace("View destruction!!");
  if (m_ConnectAnimate.m_hWnd) m_ConnectAnimate.Close();
  NOTIFYICONDATAA tray{};
  tray.cbSize = sizeof(tray);
  tray.hWnd = m_hWnd;
  tray.uID = TRAY_ICON_ID;
  Shell_NotifyIconA(NIM_DELETE, &tray);

  {
    CSharedLock lock;
    delete g_pKnownDevice;
    g_pKnownDevice = nullptr;
  }
  StopInquiry();
  FreeDeviceList();

  StopClientChannels();
  for (int i = 0; i < kServerSlots; ++i) {
    CBTHIDChannel* control;
    CBTHIDChannel* interrupt;
    {
      CSharedLock lock;
      control = m_pServerControl[i];
      interrupt = m_pServerInterrupt[i];
      m_pServerControl[i] = nullptr;
      m_pServerInterrupt[i] = nullptr;
    }
    for (CBTHIDChannel* channel : {control, interrupt}) {
      if (!channel) continue;
      channel->Disconnect();
      channel->PostThreadMessage(WM_STOP_THREAD, 0, 0);
    }
  }
  KillTimer(REINQUIRY_TIMER);
  RemoveRecordAndPsms();

  // What is still queued for the view would reach a window that is gone.
  MSG msg;
  while (::PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_VIEW_CALLBACK) delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    Sleep(100);
  }
  {
    CSharedLock lock;
    g_pView = nullptr;
  }
  CListView::OnDestroy();
}

void CPendryView::OnSize(UINT type, int cx, int cy) {
  CListView::OnSize(type, cx, cy);
  CenterAnimations();
}

void CPendryView::CenterAnimations() {
  CRect client;
  GetClientRect(&client);
  const int cx = client.Width() / 2, cy = client.Height() / 2;
  if (m_ConnectAnimate.m_hWnd) m_ConnectAnimate.MoveWindow(cx - 30, cy - 25, 60, 50);
  if (m_InquiryAnimate.m_hWnd) m_InquiryAnimate.MoveWindow(cx - 20, cy - 20, 40, 40);
}

void CPendryView::StopChannelThread(CBTHIDChannel* channel) {
  if (!channel) return;
  HANDLE thread = nullptr;
  ::DuplicateHandle(GetCurrentProcess(), channel->m_hThread, GetCurrentProcess(), &thread, 0, FALSE,
                    kDuplicateSameAccess);
  channel->Disconnect();
  channel->PostThreadMessage(WM_STOP_THREAD, 0, 0);
  if (!thread) return;
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  for (int nTimes = 0; code == STILL_ACTIVE && nTimes < 2; ++nTimes) {
    HidTrace("nTimes = %d", nTimes);
    Sleep(500);
    GetExitCodeThread(thread, &code);
  }
  CloseHandle(thread);
}

// ---------------------------------------------------------------------------
// Hand-over from the SDK's threads.

void CPendryView::RunOnViewThread(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  if (!m_hWnd || !::PostMessageA(m_hWnd, WM_VIEW_CALLBACK, 0, reinterpret_cast<LPARAM>(job))) delete job;
}

LRESULT CPendryView::OnViewCallback(WPARAM, LPARAM job) {
  std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(job));
  (*work)();
  return 0;
}

// ---------------------------------------------------------------------------
// Rows.

int CPendryView::ImageForClass(const DEV_CLASS c) {
  const int minor = c[2] & 0xFC;
  switch (c[1]) {
    case 1:
      return minor == 12 ? 14 : (minor == 16 || minor == 20) ? 5 : 1;
    case 2:
      return minor == 16 ? 3 : 4;
    case 3:
      return 2;
    default:
      return kOtherDeviceImage;
  }
}

CString CPendryView::RowLabel(const BD_ADDR address, const BD_NAME name) {
  const auto first = static_cast<unsigned char>(name[0]);
  if (std::strlen(reinterpret_cast<const char*>(name)) < 2 || first <= 32) return AddressText(address);
  return CString(reinterpret_cast<const char*>(name));
}

int CPendryView::CompareRecords(const DeviceRecord* a, const DeviceRecord* b, int column, BOOL ascending) {
  int result = 0;
  if (column == 0)
    result = CompareTexts(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(b->name));
  else if (column == 1)
    result = CompareTexts(AddressText(a->address), AddressText(b->address));
  return ascending ? result : -result;
}

void CPendryView::SortByColumn(int column) {
  if (column == m_nSortColumn && m_bSorted)
    m_bSortAscending = !m_bSortAscending;
  else
    m_nSortColumn = column;
  m_bSorted = TRUE;
  CSharedLock lock;
  GetListCtrl().SortItems(CompareRows, reinterpret_cast<DWORD_PTR>(this));
}

void CPendryView::OnColumnClick(NMHDR* header, LRESULT* result) {
  SortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
  *result = 0;
}

void CPendryView::SetRowState(const BD_ADDR peer, LPCSTR state) {
  CListCtrl& list = GetListCtrl();
  CSharedLock lock;
  for (int row = 0; row < list.GetItemCount(); ++row) {
    const auto* record = reinterpret_cast<const DeviceRecord*>(list.GetItemData(row));
    if (record && std::memcmp(record->address, peer, BD_ADDR_LEN) == 0) list.SetItemText(row, 2, state);
  }
}

void CPendryView::ShowIncomingPeer(const BD_ADDR peer) {
  CListCtrl& list = GetListCtrl();
  CSharedLock lock;
  for (int row = 0; row < list.GetItemCount(); ++row) {
    auto* record = reinterpret_cast<DeviceRecord*>(list.GetItemData(row));
    if (record && std::memcmp(record->address, peer, BD_ADDR_LEN) == 0) {
      list.SetItemText(row, 2, "Connected");
      g_pSelectedDevice = record;
    }
  }
  DeviceRecord** tail = &g_pDeviceList;
  for (; *tail; tail = &(*tail)->next)
    if (std::memcmp((*tail)->address, peer, BD_ADDR_LEN) == 0) return;
  auto* record = new DeviceRecord{};
  std::memcpy(record->address, peer, BD_ADDR_LEN);
  *tail = record;
  const CString text = AddressText(peer);
  const int row = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, list.GetItemCount(), text, 0, 0,
                                  kOtherDeviceImage, reinterpret_cast<LPARAM>(record));
  list.SetItemText(row, 1, text);
  list.SetItemText(row, 2, "Connected");
  g_pSelectedDevice = record;
  g_nSelectedItem = row;
}

void CPendryView::FreeDeviceList() {
  if (m_hWnd) GetListCtrl().DeleteAllItems();
  CSharedLock lock;
  while (g_pDeviceList) {
    DeviceRecord* next = g_pDeviceList->next;
    delete g_pDeviceList;
    g_pDeviceList = next;
  }
  g_pSelectedDevice = nullptr;
}

// ---------------------------------------------------------------------------
// Inquiry.

void CPendryView::InquireDevices(BOOL fromContextMenu) {
  {
    CSharedLock lock;
    m_bReinquiryDone = FALSE;
    if (fromContextMenu) m_bReconnectKnown = FALSE;
  }
  HANDLE worker = ::CreateThread(nullptr, 0, &CPendryView::InquiryWorker, this, 0, nullptr);
  if (worker) CloseHandle(worker);
}

DWORD WINAPI CPendryView::InquiryWorker(LPVOID param) {
  auto* view = static_cast<CPendryView*>(param);
  view->StopInquiry();
  Sleep(100);
  // The old rows go on the view's thread, before any new response arrives.
  auto job = new std::function<void()>([view] { view->FreeDeviceList(); });
  if (!::SendMessageA(view->m_hWnd, WM_VIEW_CALLBACK, 0, reinterpret_cast<LPARAM>(job)) && !::IsWindow(view->m_hWnd))
    return 0;
  if (view->StartInquiry()) {
    view->RunOnViewThread([view] {
      view->m_ConnectAnimate.Stop();
      view->m_ConnectAnimate.ShowWindow(SW_HIDE);
      view->m_InquiryAnimate.ShowWindow(SW_SHOW);
      view->m_InquiryAnimate.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
    });
  }
  return 0;
}

void CPendryView::OnInquireContext() { InquireDevices(TRUE); }

void CPendryView::OnDeviceResponded(BD_ADDR p_bda, DEV_CLASS dev_class, BD_NAME bd_name, BOOL b_connected) {
  struct Response {
    BD_ADDR address;
    DEV_CLASS deviceClass;
    BD_NAME name;
  };
  auto response = std::make_shared<Response>();
  std::memcpy(response->address, p_bda, BD_ADDR_LEN);
  std::memcpy(response->deviceClass, dev_class, DEV_CLASS_LEN);
  std::memcpy(response->name, bd_name, BD_NAME_LEN);
  response->name[BD_NAME_LEN - 1] = 0;
  RunOnViewThread([this, response, b_connected] {
    DeviceResponded(response->address, response->deviceClass, response->name, b_connected);
  });
}

void CPendryView::DeviceResponded(const BD_ADDR address, const DEV_CLASS deviceClass, const BD_NAME name,
                                  BOOL connected) {
  if (!m_hWnd) return;
  CSharedLock lock;
  DeviceRecord** tail = &g_pDeviceList;
  DeviceRecord* record = nullptr;
  for (; *tail; tail = &(*tail)->next) {
    if (std::memcmp((*tail)->address, address, BD_ADDR_LEN) == 0) {
      record = *tail;
      break;
    }
  }
  const bool isNew = record == nullptr;
  if (isNew) {
    record = new DeviceRecord{};
    std::memcpy(record->address, address, BD_ADDR_LEN);
    std::memcpy(record->deviceClass, deviceClass, DEV_CLASS_LEN);
    std::memcpy(record->name, name, BD_NAME_LEN);
    *tail = record;
  }
  const CString label = RowLabel(address, name);
  if (label != AddressText(address) && record->name[0] == 0) std::memcpy(record->name, name, BD_NAME_LEN);
  if (!isNew) return;
  CListCtrl& list = GetListCtrl();
  const int row = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, list.GetItemCount(), label, 0, 0,
                                  ImageForClass(deviceClass), reinterpret_cast<LPARAM>(record));
  list.SetItemText(row, 1, AddressText(address));
  list.SetItemText(row, 2, connected ? "Connected" : "In range");
}

void CPendryView::OnInquiryComplete(BOOL, short) {
  RunOnViewThread([this] {
    m_InquiryAnimate.Stop();
    m_InquiryAnimate.ShowWindow(SW_HIDE);
    BOOL reconnect;
    {
      CSharedLock lock;
      reconnect = m_bReinquiryDone && m_bReconnectKnown;
    }
    if (reconnect) ReconnectKnownPeer();
  });
}

void CPendryView::OnDiscoveryComplete() {
  HidTrace("Discovery completed!");
  RunOnViewThread([this] { ShowConnecting(FALSE); });
  ::PostMessageA(m_hWnd, WM_DISCOVERY_DONE, 0, 0);
}

void CPendryView::OnTimer(UINT_PTR id) {
  switch (id) {
    case REINQUIRY_TIMER: {
      HidTrace("OnTimer");
      BOOL reinquire;
      {
        CSharedLock lock;
        reinquire = m_bReconnectKnown && !m_bClientConnected;
      }
      if (!reinquire) return;
      HidTrace("Reinquire devices");
      InquireDevices(FALSE);
      // When this inquiry completes, the remembered peer is connected to.
      CSharedLock lock;
      m_bReinquiryDone = TRUE;
      return;
    }
    case CONNECT_TIMEOUT_TIMER:
      return OnConnectTimeout();
    case PROBE_SEND_TIMER:
      return OnProbeSend();
    case PROBE_CHECK_TIMER:
      return OnProbeCheck();
    case BLINK_TIMER:
      return OnBlinkTimer();
    case NOTICE_TIMER:
      return CloseConnectedNotice();
  }
}

void CPendryView::ShowConnecting(BOOL show) {
  if (show) {
    m_InquiryAnimate.Stop();
    m_InquiryAnimate.ShowWindow(SW_HIDE);
    m_ConnectAnimate.ShowWindow(SW_SHOW);
    m_ConnectAnimate.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
  } else {
    m_ConnectAnimate.Stop();
    m_ConnectAnimate.ShowWindow(SW_HIDE);
  }
}

// "Others" has no action.
void CPendryView::OnNoAction() {}

// ---------------------------------------------------------------------------
// Context menu.

void CPendryView::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_DEVICE_MENU)) return;
  CListCtrl& list = GetListCtrl();
  const int row = list.GetNextItem(-1, LVNI_SELECTED);
  int submenu = 0;
  if (row >= 0) {
    CSharedLock lock;
    g_nSelectedItem = row;
    g_pSelectedDevice = reinterpret_cast<DeviceRecord*>(list.GetItemData(row));
    const UINT8* address = g_pSelectedDevice ? g_pSelectedDevice->address : nullptr;
    if (g_bServerMode) {
      submenu = 2;
      for (auto* slot : m_pServerInterrupt)
        if (address && slot && slot->HasPeer(address)) submenu = 1;
    } else if (!m_bClientConnected) {
      submenu = 2;
    } else {
      submenu = address && m_pClientInterrupt && m_pClientInterrupt->HasPeer(address) ? 1 : 0;
    }
  }
  if (point.x == -1 && point.y == -1) ::GetCursorPos(&point);
  menu.GetSubMenu(submenu)->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
}

// ---------------------------------------------------------------------------
// Enable rules.

BOOL CPendryView::CanConnect() {
  const BOOL selected = GetListCtrl().GetSelectedCount() > 0;
  CSharedLock lock;
  return (!g_bServerMode || SlaveCount == 0) && !m_bClientConnected && selected;
}

BOOL CPendryView::CanDisconnect() {
  const BOOL selected = GetListCtrl().GetSelectedCount() > 0;
  CSharedLock lock;
  return g_bServerMode ? SlaveCount > 0 && selected : m_bClientConnected;
}

BOOL CPendryView::CanHidSwitch() {
  CSharedLock lock;
  return g_bServerMode ? SlaveCount > 0 && SlaveControlCount > 0 : m_bClientConnected;
}

// ---------------------------------------------------------------------------
// Tray icon, sounds and status line.

void CPendryView::AddTrayIcon() {
  NOTIFYICONDATAA tray{};
  tray.cbSize = sizeof(tray);
  tray.hWnd = m_hWnd;
  tray.uID = TRAY_ICON_ID;
  tray.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  tray.uCallbackMessage = WM_TRAY_NOTIFY;
  tray.hIcon = AfxGetApp()->LoadIcon(IDI_TRAY_IDLE);
  CString tip;
  tip.LoadString(IDS_TRAY_TIP);
  std::strncpy(tray.szTip, tip, sizeof(tray.szTip) - 1);
  Shell_NotifyIconA(NIM_ADD, &tray);
  if (tray.hIcon) DestroyIcon(tray.hIcon);
  m_nTrayIcon = IDI_TRAY_IDLE;
  if (g_pMainFrame || GetParentFrame())
    GetParentFrame()->SetIcon(AfxGetApp()->LoadIcon(IDI_TRAY_IDLE), TRUE);
}

void CPendryView::SetStateIcon(UINT iconId) {
  // A change of state ends a blink that would otherwise paint over it.
  KillTimer(BLINK_TIMER);
  ShowTrayIcon(iconId);
}

void CPendryView::ShowTrayIcon(UINT iconId) {
  NOTIFYICONDATAA tray{};
  tray.cbSize = sizeof(tray);
  tray.hWnd = m_hWnd;
  tray.uID = TRAY_ICON_ID;
  tray.uFlags = NIF_ICON;
  tray.hIcon = AfxGetApp()->LoadIcon(iconId);
  Shell_NotifyIconA(NIM_MODIFY, &tray);
  m_nTrayIcon = static_cast<int>(iconId);
  if (CFrameWnd* frame = GetParentFrame()) frame->SetIcon(AfxGetApp()->LoadIcon(iconId), TRUE);
}

void CPendryView::ShowSwitchBackBalloon() {
  NOTIFYICONDATAA tray{};
  tray.cbSize = sizeof(tray);
  tray.hWnd = m_hWnd;
  tray.uID = TRAY_ICON_ID;
  tray.uFlags = NIF_INFO;
  std::strncpy(tray.szInfo,
               "To switch control back, please right click this tray icon\n and select \"HID switch\"",
               sizeof(tray.szInfo) - 1);
  std::strncpy(tray.szInfoTitle, "Corvale Information", sizeof(tray.szInfoTitle) - 1);
  tray.dwInfoFlags = NIIF_INFO;
  tray.DUMMYUNIONNAME.uTimeout = 0;  // the system default
  Shell_NotifyIconA(NIM_MODIFY, &tray);
}

void CPendryView::BlinkTrayIcon() {
  m_nBlinkStep = 0;
  ShowTrayIcon(IDI_TRAY_IDLE);
  SetTimer(BLINK_TIMER, kBlinkHalfMs, nullptr);
}

void CPendryView::OnBlinkTimer() {
  // Idle and connected in turn, five times each, ending connected.
  if (++m_nBlinkStep >= kBlinkSteps) {
    KillTimer(BLINK_TIMER);
    return;
  }
  ShowTrayIcon(m_nBlinkStep % 2 ? IDI_TRAY_CONNECTED : IDI_TRAY_IDLE);
}

void CPendryView::PlayCue(LPCSTR wave) { PlaySoundA(wave, nullptr, SND_FILENAME | SND_SYNC); }

void CPendryView::ShowStatus(UINT textId) {
  CString text;
  text.LoadString(textId);
  if (CMainFrame* frame = g_pMainFrame) frame->m_wndStatusBar.SetPaneText(0, text);
}

void CPendryView::ConnectionEnded() {
  SetStateIcon(IDI_TRAY_IDLE);
  PlayCue("sad.wav");
  ShowStatus(IDS_STATUS_IDLE);
}

LRESULT CPendryView::OnTrayNotify(WPARAM id, LPARAM mouse) {
  if (id != TRAY_ICON_ID) return 0;
  CFrameWnd* frame = GetParentFrame();
  if (mouse == WM_RBUTTONUP) {
    CMenu menu;
    if (!menu.LoadMenu(IDR_TRAY_MENU)) return 0;
    CMenu* popup = menu.GetSubMenu(0);
    if (frame && frame->IsWindowVisible()) popup->EnableMenuItem(ID_OPEN_HOST_MANAGER, MF_BYCOMMAND | MF_GRAYED);
    if (!CanHidSwitch()) popup->EnableMenuItem(ID_TRAY_HID_SWITCH, MF_BYCOMMAND | MF_GRAYED);
    popup->SetDefaultItem(0, TRUE);
    ::SetForegroundWindow(m_hWnd);
    POINT at;
    ::GetCursorPos(&at);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
  } else if (mouse == WM_LBUTTONDBLCLK) {
    OnOpenHostManager();
  }
  return 0;
}

void CPendryView::OnOpenHostManager() {
  CFrameWnd* frame = GetParentFrame();
  if (!frame) return;
  frame->ShowWindow(SW_SHOW);
  frame->ShowWindow(SW_RESTORE);
  ::SetForegroundWindow(frame->m_hWnd);
}

void CPendryView::OnTrayExit() {
  if (CFrameWnd* frame = GetParentFrame()) frame->PostMessage(WM_CLOSE);
}

void CPendryView::OnTrayHidSwitch() { HidSwitch(); }

// ---------------------------------------------------------------------------
// Remembered peer.

void CPendryView::LoadKnownDevice() {
  ForEachLanAccessKey(m_strNetClassKey, [this](HKEY key) {
    char text[18] = {};
    DWORD size = sizeof(text);
    if (RegQueryValueExA(key, "KnownDevice", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size) ==
        ERROR_SUCCESS) {
      text[sizeof(text) - 1] = 0;
      BD_ADDR address;
      if (ParseAddress(text, address)) {
        std::memcpy(m_KnownAddress, address, BD_ADDR_LEN);
        CSharedLock lock;
        delete g_pKnownDevice;
        g_pKnownDevice = new DeviceRecord{};
        std::memcpy(g_pKnownDevice->address, address, BD_ADDR_LEN);
      }
    }
    DWORD reconnect = 0;
    size = sizeof(reconnect);
    if (RegQueryValueExA(key, "HIDReconnectInitiate", nullptr, nullptr, reinterpret_cast<LPBYTE>(&reconnect), &size) ==
        ERROR_SUCCESS) {
      m_HidAttr.reconnectInitiate = reconnect ? TRUE : FALSE;
      HidTrace("HIDReconnectInitiate = %d", m_HidAttr.reconnectInitiate);
    }
  });
  // A remembered peer that asked to be reconnected is looked for by the
  // re-inquiry and connected to when it answers.
  CSharedLock lock;
  m_bReconnectKnown = g_pKnownDevice && m_HidAttr.reconnectInitiate;
}

void CPendryView::RememberPeer(const BD_ADDR address) {
  const CString text = AddressText(address);
  const DWORD reconnect = m_HidAttr.reconnectInitiate ? 1 : 0;
  ForEachLanAccessKey(m_strNetClassKey, [&](HKEY key) {
    // The 17 characters of the address, without a terminating NUL.
    RegSetValueExA(key, "KnownDevice", 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(text)), 17);
    RegSetValueExA(key, "HIDReconnectInitiate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&reconnect),
                   sizeof(reconnect));
  });
  std::memcpy(m_KnownAddress, address, BD_ADDR_LEN);
  CSharedLock lock;
  if (!g_pKnownDevice) g_pKnownDevice = new DeviceRecord{};
  std::memcpy(g_pKnownDevice->address, address, BD_ADDR_LEN);
}
