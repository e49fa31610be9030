// CPendryApp: the start-up sequence, and the program-wide state it owns.
#include "Pendry.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AboutDlg.h"
#include "MainFrm.h"
#include "PendryDoc.h"
#include "PendryView.h"
#include "suite/machine.h"

// Starts the application and gives access to the state shared by the frame, the view and the
// channel threads. The state belongs to the current machine object, and the g_ names in the header
// resolve through this call each time they are used. InitInstance resets that state first, then
// creates document, frame and view through ProcessShellCommand, and publishes the frame's handle
// and pointer last.
ProgramState& CurrentProgram() { return suite::machine::Current()->Get<ProgramState>(); }

CString AddressText(const BD_ADDR a) {
  CString text;
  text.Format("%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

// Lines longer than 511 characters are cut to fit the buffer.
void HidTrace(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  OutputDebugStringA(line);
}

CPendryApp::CPendryApp() : CWinApp("Corvale") {
  MapCommand(ID_APP_ABOUT_PENDRY, &CPendryApp::OnAppAbout);
}

CPendryApp::~CPendryApp() = default;

// Leaves the device list, the known device, the screen size and g_bWinNT as they are.
void CPendryApp::ResetProgramState() {
  CSharedLock lock;
  g_bServerMode = TRUE;
  g_bMultiConnection = TRUE;
  g_bAutoSwitch = FALSE;
  g_bRemoteControl = FALSE;
  g_bConnectCompleted = FALSE;
  g_bDiscovering = FALSE;
  SlaveCount = 0;
  SlaveControlCount = 0;
  g_bLogPane = FALSE;
  g_pSelectedDevice = nullptr;
  g_nSelectedItem = 0;
  std::memset(g_CurrentRemote, 0, sizeof(g_CurrentRemote));
  g_nSwitchBackEdge = 0;
  g_pView = nullptr;
  g_hMainFrame = nullptr;
  g_pMainFrame = nullptr;
}

BOOL CPendryApp::InitInstance() {
  // Has to come before the windows are created, since the frame sets g_bLogPane during creation
  // and a later reset would clear it.
  ResetProgramState();
  AfxEnableControlContainer();
  Enable3dControls();
  // Set before LoadStdProfileSettings, which reads the settings under this key.
  SetRegistryKey("Local AppWizard-Generated Applications");
  LoadStdProfileSettings(4);

  auto* docTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CPendryDoc), RUNTIME_CLASS(CMainFrame),
                                             RUNTIME_CLASS(CPendryView));
  AddDocTemplate(docTemplate);
  CCommandLineInfo info;
  ParseCommandLine(info);
  // The frame's start-up checks run inside this call.
  if (!ProcessShellCommand(info)) return FALSE;

  m_pMainWnd->ShowWindow(SW_HIDE);
  m_pMainWnd->UpdateWindow();
  m_pMainWnd->SetWindowText("Corvale Management");
  // Null until here, so code running during window creation cannot rely on it.
  g_hMainFrame = m_pMainWnd->m_hWnd;
  g_pMainFrame = static_cast<CMainFrame*>(m_pMainWnd);
  AfxInitRichEdit2();
  return TRUE;
}

int CPendryApp::ExitInstance() { return CWinApp::ExitInstance(); }

void CPendryApp::OnAppAbout() {
  CAboutDlg about;
  about.DoModal();
}
