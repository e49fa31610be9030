// The application object CPendryApp and the program-wide state that the
// frame, the view and the channel threads share.
#pragma once

#include "afxwin.h"
#include "BtIfClasses.h"
#include "Snarel.h"
#include "resource.h"

class CMainFrame;
class CPendryView;

// One discovered or connected device.  The list's rows point at these and
// compare the first six bytes behind the pointer with peer addresses.
struct DeviceRecord {
  BD_ADDR address;
  DEV_CLASS deviceClass;
  BD_NAME name;
  DeviceRecord* next;
};

// The program-wide state.  Each copy of the program keeps its own on the
// machine it runs on (tests run two copies side by side as two PCs), so the
// names below stand for this machine's copy.  Everything here is read and
// written under CSharedLock when more than one thread may touch it.
struct ProgramState {
  ProgramState() { InitializeCriticalSection(&g_csShared); }
  ~ProgramState() { DeleteCriticalSection(&g_csShared); }
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  BOOL g_bServerMode = TRUE;
  BOOL g_bMultiConnection = TRUE;
  BOOL g_bAutoSwitch = FALSE;
  BOOL g_bRemoteControl = FALSE;
  BOOL g_bConnectCompleted = FALSE;
  BOOL g_bDiscovering = FALSE;
  int SlaveCount = 0;
  int SlaveControlCount = 0;
  BOOL g_bWinNT = TRUE;
  BOOL g_bLogPane = FALSE;
  DeviceRecord* g_pDeviceList = nullptr;
  DeviceRecord* g_pKnownDevice = nullptr;
  DeviceRecord* g_pSelectedDevice = nullptr;
  int g_nSelectedItem = 0;
  BD_ADDR g_CurrentRemote = {};
  BYTE g_nSwitchBackEdge = 0;
  int g_nScreenWidth = 0;
  int g_nScreenHeight = 0;
  // The view, once it is set up (the channel threads reach its flags and
  // slots through it), and the frame for the hook path and the tray
  // commands.
  CPendryView* g_pView = nullptr;
  HWND g_hMainFrame = nullptr;
  CMainFrame* g_pMainFrame = nullptr;
  // Serialises the flags, counters, the device record list and the slot
  // arrays between the user-interface thread and the SDK's threads.  Held
  // only for short stretches, never across a message sent to another
  // thread.
  CRITICAL_SECTION g_csShared;
};

// The state of the copy that runs on the calling thread's machine.
ProgramState& CurrentProgram();

#define g_bServerMode (CurrentProgram().g_bServerMode)
#define g_bMultiConnection (CurrentProgram().g_bMultiConnection)
#define g_bAutoSwitch (CurrentProgram().g_bAutoSwitch)
#define g_bRemoteControl (CurrentProgram().g_bRemoteControl)
#define g_bConnectCompleted (CurrentProgram().g_bConnectCompleted)
#define g_bDiscovering (CurrentProgram().g_bDiscovering)
#define SlaveCount (CurrentProgram().SlaveCount)
#define SlaveControlCount (CurrentProgram().SlaveControlCount)
#define g_bWinNT (CurrentProgram().g_bWinNT)
#define g_bLogPane (CurrentProgram().g_bLogPane)
#define g_pDeviceList (CurrentProgram().g_pDeviceList)
#define g_pKnownDevice (CurrentProgram().g_pKnownDevice)
#define g_pSelectedDevice (CurrentProgram().g_pSelectedDevice)
#define g_nSelectedItem (CurrentProgram().g_nSelectedItem)
#define g_CurrentRemote (CurrentProgram().g_CurrentRemote)
#define g_nSwitchBackEdge (CurrentProgram().g_nSwitchBackEdge)
#define g_nScreenWidth (CurrentProgram().g_nScreenWidth)
#define g_nScreenHeight (CurrentProgram().g_nScreenHeight)
#define g_pView (CurrentProgram().g_pView)
#define g_hMainFrame (CurrentProgram().g_hMainFrame)
#define g_pMainFrame (CurrentProgram().g_pMainFrame)
#define g_csShared (CurrentProgram().g_csShared)

class CSharedLock {
 public:
  CSharedLock() : section_(&g_csShared) { EnterCriticalSection(section_); }
  ~CSharedLock() { LeaveCriticalSection(section_); }
  CSharedLock(const CSharedLock&) = delete;
  CSharedLock& operator=(const CSharedLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// "%02X:%02X:%02X:%02X:%02X:%02X".
CString AddressText(const BD_ADDR address);
// Trace line through the debugger output, printf style.
void HidTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CPendryApp : public CWinApp {
 public:
  CPendryApp();
  ~CPendryApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  void OnAppAbout();
  // Every run starts from the documented initial state.
  static void ResetProgramState();
};
