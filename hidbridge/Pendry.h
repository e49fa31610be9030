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

extern BOOL g_bServerMode;
extern BOOL g_bMultiConnection;
extern BOOL g_bAutoSwitch;
extern BOOL g_bRemoteControl;
extern BOOL g_bConnectCompleted;
extern BOOL g_bDiscovering;
extern int SlaveCount;
extern int SlaveControlCount;
extern BOOL g_bWinNT;
extern BOOL g_bLogPane;
extern DeviceRecord* g_pDeviceList;
extern DeviceRecord* g_pKnownDevice;
extern DeviceRecord* g_pSelectedDevice;
extern int g_nSelectedItem;
extern BD_ADDR g_CurrentRemote;
extern BYTE g_nSwitchBackEdge;
extern int g_nScreenWidth;
extern int g_nScreenHeight;

// The view, once it is set up (the channel threads reach its flags and
// slots through it), and the frame for the hook path and the tray commands.
extern CPendryView* g_pView;
extern HWND g_hMainFrame;
extern CMainFrame* g_pMainFrame;

// Serialises the flags, counters, the device record list and the slot
// arrays between the user-interface thread and the SDK's threads.  Held
// only for short stretches, never across a message sent to another thread.
extern CRITICAL_SECTION g_csShared;

class CSharedLock {
 public:
  CSharedLock() { EnterCriticalSection(&g_csShared); }
  ~CSharedLock() { LeaveCriticalSection(&g_csShared); }
  CSharedLock(const CSharedLock&) = delete;
  CSharedLock& operator=(const CSharedLock&) = delete;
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
