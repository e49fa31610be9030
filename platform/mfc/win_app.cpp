// CWinApp and CCommandLineInfo: the application object, its start (
// AfxWinMain), its settings under the registry key it names, the command
// line, and the class library's message boxes.
#include <cstring>
#include <vector>

#include "afximpl.h"

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCSTR appName) {
  if (appName) {
    appName_ = appName;
    m_pszAppName = appName_;
  }
  // The application of the module it lives in: a library's own
  // application object does not replace the program's.
  AFX_MODULE_STATE* state = AfxModuleStateOf(this);
  state->m_pCurrentWinApp = this;
  state->m_lpszCurrentAppName = m_pszAppName;
  m_bAutoDelete = FALSE;
}

CWinApp::~CWinApp() {
  AFX_MODULE_STATE* state = AfxModuleStateOf(this);
  if (state->m_pCurrentWinApp == this) {
    state->m_pCurrentWinApp = nullptr;
    state->m_lpszCurrentAppName = nullptr;
  }
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return m_nExitCode; }
int CWinApp::Run() {
  AfxDeliverTermination(*this, true);
  return CWinThread::Run();
}

BOOL CWinApp::PumpMessage() {
  const BOOL more = CWinThread::PumpMessage();
  if (more) AfxDeliverTermination(*this, false);
  return more;
}
BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

void CWinApp::SetRegistryKey(LPCSTR key) {
  registryKey_ = key ? key : "";
  m_pszRegistryKey = registryKey_;
  profileName_ = m_pszAppName ? m_pszAppName : "";
  m_pszProfileName = profileName_;
}

void CWinApp::SetRegistryKey(UINT keyId) {
  CString key;
  key.LoadString(keyId);
  SetRegistryKey(key);
}

namespace {

// HKEY_CURRENT_USER\Software\<key>\<profile>\<section>, created on demand.
HKEY SectionKey(const CWinApp& app, LPCSTR section, bool create) {
  if (!app.m_pszRegistryKey || !*app.m_pszRegistryKey) return nullptr;
  CString path;
  path.Format("Software\\%s\\%s\\%s", app.m_pszRegistryKey, app.m_pszProfileName ? app.m_pszProfileName : "",
              section ? section : "");
  HKEY key = nullptr;
  const LONG rc = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr)
                         : RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  return rc == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

void CWinApp::LoadStdProfileSettings(UINT maxMRU) {
  // The recent-file list is read so that it survives; the suite's programs
  // do not show it.
  m_nMaxMRU = maxMRU;
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
  HKEY key = SectionKey(*this, section, false);
  if (!key) return static_cast<UINT>(defaultValue);
  DWORD value = 0, type = 0, size = sizeof value;
  const LONG rc = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  HKEY key = SectionKey(*this, section, true);
  if (!key) return FALSE;
  const DWORD v = static_cast<DWORD>(value);
  const LONG rc = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  HKEY key = SectionKey(*this, section, false);
  if (!key) return CString(defaultValue);
  char buffer[1024];
  DWORD type = 0, size = sizeof buffer - 1;
  const LONG rc = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return CString(defaultValue);
  buffer[size < sizeof buffer ? size : sizeof buffer - 1] = 0;
  return CString(buffer);
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  HKEY key = SectionKey(*this, section, true);
  if (!key) return FALSE;
  LONG rc;
  if (value)
    rc = RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1));
  else
    rc = RegDeleteValueA(key, entry);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  // Words are split at blanks; double quotes group a word and are removed.
  std::vector<std::string> params;
  std::string current;
  bool inQuotes = false, inWord = false;
  for (const char* p = m_lpCmdLine ? m_lpCmdLine : ""; *p; ++p) {
    if (*p == '"') {
      inQuotes = !inQuotes;
      inWord = true;
    } else if ((*p == ' ' || *p == '\t') && !inQuotes) {
      if (inWord) params.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += *p;
      inWord = true;
    }
  }
  if (inWord) params.push_back(current);
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& param = params[i];
    const bool flag = !param.empty() && (param[0] == '/' || param[0] == '-');
    info.ParseParam(flag ? param.c_str() + 1 : param.c_str(), flag, i + 1 == params.size());
  }
}

void CCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL last) {
  if (flag) {
    const CString p(param);
    if (p.CompareNoCase("pt") == 0) m_nShellCommand = FilePrintTo;
    else if (p.CompareNoCase("p") == 0) m_nShellCommand = FilePrint;
    else if (p.CompareNoCase("dde") == 0) m_nShellCommand = FileDDE;
    else if (p.CompareNoCase("register") == 0 || p.CompareNoCase("regserver") == 0) m_nShellCommand = AppRegister;
    else if (p.CompareNoCase("unregister") == 0 || p.CompareNoCase("unregserver") == 0)
      m_nShellCommand = AppUnregister;
    else if (p.CompareNoCase("embedding") == 0) m_bRunEmbedded = TRUE;
    else if (p.CompareNoCase("automation") == 0) m_bRunAutomated = TRUE;
  } else if (m_strFileName.IsEmpty()) {
    m_strFileName = param;
  }
  if (last && m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
  docTemplate->LoadTemplate();
  templates_.emplace_back(docTemplate);
}

void CWinApp::OnFileNew() {
  if (!templates_.empty()) templates_.front()->OpenDocumentFile(nullptr);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      if (templates_.empty()) return FALSE;
      return templates_.front()->OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
      return TRUE;
    default:
      return FALSE;
  }
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }
HICON CWinApp::LoadIcon(LPCSTR name) const { return ::LoadIconA(AfxGetResourceHandle(), name); }
HCURSOR CWinApp::LoadStandardCursor(LPCSTR name) const { return ::LoadCursorA(nullptr, name); }

namespace {

// As the class library does: a box without an icon gets the one its
// buttons suggest.
UINT WithIcon(UINT type) {
  if ((type & MB_ICONMASK) != 0) return type;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
      return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return type | MB_ICONQUESTION;
    default:
      return type;
  }
}

}  // namespace

int CWinApp::DoMessageBox(LPCSTR text, UINT type, UINT) {
  return ::MessageBoxA(AfxGetSafeOwner(nullptr), text, m_pszAppName ? m_pszAppName : "", WithIcon(type));
}

HWND AfxGetSafeOwner(HWND parent) {
  HWND owner = parent;
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    owner = main && main->m_hWnd && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
  }
  HWND active = ::GetActiveWindow();
  if (active && GetWindowThreadProcessId(active, nullptr) != GetCurrentThreadId()) active = nullptr;
  if (!owner) owner = active;
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);
  // The window last active among those the owner owns (a modal dialog in
  // front of it) owns what comes next, when no parent was named.
  if (!parent && owner && active && active != owner) {
    for (HWND o = ::GetWindow(active, GW_OWNER); o; o = ::GetWindow(o, GW_OWNER))
      if (o == owner) return active;
  }
  return owner;
}

CWnd* AfxGetMainWnd() {
  if (CWinThread* thread = AfxGetThread()) return thread->GetMainWnd();
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
  return ::MessageBoxA(AfxGetSafeOwner(nullptr), text, AfxGetAppName(), WithIcon(type));
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  CString text;
  text.LoadString(textId);
  return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? textId : helpId);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int show) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  AfxSetCurrentThread(app);
  app->m_hInstance = instance ? instance : AfxGetInstanceHandle();
  app->m_lpCmdLine = cmdLine ? cmdLine : "";
  app->m_nCmdShow = show;
  app->m_nThreadID = GetCurrentThreadId();
  int result;
  if (!app->InitInstance()) {
    result = app->ExitInstance();
  } else {
    result = app->Run();
  }
  AfxSetCurrentThread(nullptr);
  return result;
}
