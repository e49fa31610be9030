// CQuornDlg: the engine, the dialog's states and the download's end.
#include "QuornDlg.h"

#include "AboutDlg.h"
#include "CompleteDlg.h"
#include "FennicSettings.h"
#include "MessageTable.h"
#include "afxdlgs.h"
#include "wstdio.h"

namespace {

constexpr const char* kBatteryMessage =
    "The Firmware upgrade cannot be performed while the computer is running on battery power.\n"
    "You must plug in your AC power supply and try again.";
constexpr const char* kDfuFilter = "DFU Files (*.dfu)|*.dfu|All Files (*.*)|*.*||";
// The longest path the engine is handed; a longer one is refused, not cut.
constexpr int kMaxPath = MAX_PATH - 1;

void Tell(LPCSTR text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

CQuornDlg::CQuornDlg(CWnd* parent) : CDialog(IDD_QUORN_DIALOG, parent) {
  MapControl(BN_CLICKED, IDC_BROWSE, &CQuornDlg::OnBrowse);
  MapMessage(WM_POWERBROADCAST, &CQuornDlg::OnPowerBroadcast);
  MapMessage(WM_QUERYDRAGICON, &CQuornDlg::OnQueryDragIcon);
  m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr;

  m_hFennic = LoadLibraryA("Fennic.DLL");
  if (!m_hFennic) {
    m_strEngineFailure = "Could not load Fennic.DLL";
  } else {
    m_pfnStart = reinterpret_cast<FENNIC_START_FN>(GetProcAddress(m_hFennic, "Fennic_Start"));
    m_pfnGetStatus = reinterpret_cast<FENNIC_GETSTATUS_FN>(GetProcAddress(m_hFennic, "Fennic_GetStatus"));
    m_pfnAbort = reinterpret_cast<FENNIC_ABORT_FN>(GetProcAddress(m_hFennic, "Fennic_Abort"));
    if (!EngineReady()) m_strEngineFailure = "Bad Fennic.DLL";
  }
  if (!m_strEngineFailure.IsEmpty()) Tell(m_strEngineFailure);
}

CQuornDlg::~CQuornDlg() {
  if (m_hFennic) FreeLibrary(m_hFennic);
}

BOOL CQuornDlg::EngineReady() const { return m_pfnStart && m_pfnGetStatus && m_pfnAbort; }

BOOL CQuornDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_progress.SubclassDlgItem(IDC_PROGRESS, this);

  if (CMenu* menu = GetSystemMenu(FALSE)) {
    CString about;
    about.LoadString(IDS_ABOUTBOX);
    if (!about.IsEmpty()) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  FennicSettings::Create();
  SetDlgItemText(IDC_FILENAME, FennicSettings::FileName());
  GetDlgItemText(IDC_PROMPT, m_strPrompt);
  SetIdle();
  SetStatus(kMsgNotStarted);
  return TRUE;
}

void CQuornDlg::SetStatus(DWORD message) { SetDlgItemText(IDC_STATUS, FennicMessage(message)); }

void CQuornDlg::SetIdle() {
  SetDlgItemText(IDC_PROMPT, m_strPrompt);
  SetDlgItemText(IDCANCEL, "&Exit");
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  GetDlgItem(IDC_BROWSE)->EnableWindow(TRUE);
  SendDlgItemMessage(IDC_FILENAME, EM_SETREADONLY, FALSE);
  m_bActive = FALSE;
}

void CQuornDlg::OnBrowse() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON, kDfuFilter,
                  this);
  if (dlg.DoModal() == IDOK) SetDlgItemText(IDC_FILENAME, dlg.GetPathName());
}

void CQuornDlg::OnOK() {
  if (m_bActive) return;
  SYSTEM_POWER_STATUS power{};
  if (GetSystemPowerStatus(&power) && power.ACLineStatus == 0) {
    Tell(kBatteryMessage);
    return;
  }

  CWnd* edit = GetDlgItem(IDC_FILENAME);
  if (edit->GetWindowTextLength() > kMaxPath) {
    Tell("The file name is longer than 259 characters.");
    return;
  }
  CString path;
  edit->GetWindowText(path);
  if (path.IsEmpty() || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    Tell("File not found");
    return;
  }
  FennicSettings::SetFileName(path);

  if (!EngineReady()) {
    Tell(m_strEngineFailure);
    return;
  }

  SetStatus(kMsgFirstState + FENNIC_STATE_STARTING);
  UpdateWindow();
  BeginWaitCursor();
  const int code = m_pfnStart(path, 0);
  EndWaitCursor();
  SetStatus(kMsgFirstState + FENNIC_STATE_RECONFIGURATION);

  if (code != FENNIC_SUCCESS && code != FENNIC_PENDING) {
    Tell("DFU start failed:  " + FennicMessage(static_cast<DWORD>(code)));
    SetStatus(kMsgNotStarted);
    return;
  }
  SetDlgItemText(IDC_PROMPT, "Download process started");
  SetDlgItemText(IDCANCEL, "&Cancel");
  m_bActive = TRUE;
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  GetDlgItem(IDC_BROWSE)->EnableWindow(FALSE);
  SendDlgItemMessage(IDC_FILENAME, EM_SETREADONLY, TRUE);
  SetTimer(STATUS_TIMER, STATUS_POLL_MS);
}

void CQuornDlg::OnTimer(UINT_PTR id) {
  if (id != STATUS_TIMER) {
    CDialog::OnTimer(id);
    return;
  }
  DWORD state = 0, position = 0, total = 0, result = 0;
  if (!m_pfnGetStatus || !m_pfnGetStatus(&state, &position, &total, &result)) return;
  if (total != 0) {
    m_progress.SetRange32(0, static_cast<int>(total));
    m_progress.SetPos(static_cast<int>(position));
  }
  if (state <= FENNIC_STATE_DONE) SetStatus(kMsgFirstState + state);
  if (result == FENNIC_PENDING) return;
  OnDownloadEnded(result);
}

void CQuornDlg::OnDownloadEnded(DWORD result) {
  KillTimer(STATUS_TIMER);
  if (result == FENNIC_SUCCESS) {
    if (FennicSettings::DontShowAgain() == 0) {
      CCompleteDlg done(this);
      done.m_strText = "Device Firmware Upgrade Complete";
      if (done.DoModal() == IDOK && done.m_bDontShowAgain) FennicSettings::SetDontShowAgain(1);
    }
    SetStatus(kMsgDone);
  } else {
    // A failed upgrade is told as one, never as complete.
    Tell("DFU failed: " + FennicMessage(result));
    SetDlgItemText(IDC_STATUS, "Failed: " + FennicMessage(result));
  }
  m_pfnAbort();
  SetIdle();
}

void CQuornDlg::OnCancel() {
  KillTimer(STATUS_TIMER);
  if (m_hFennic) {
    if (m_pfnAbort) m_pfnAbort();
    FreeLibrary(m_hFennic);
    m_hFennic = nullptr;
    m_pfnStart = nullptr;
    m_pfnGetStatus = nullptr;
    m_pfnAbort = nullptr;
  }
  m_bActive = FALSE;
  EndDialog(IDCANCEL);
}

LRESULT CQuornDlg::OnPowerBroadcast(WPARAM event, LPARAM data) {
  if (event == PBT_APMQUERYSUSPEND && m_bActive && (data & 1)) return BROADCAST_QUERY_DENY;
  return TRUE;
}

LRESULT CQuornDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

void CQuornDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}
