// Processes: starting programs (WinExec, CreateProcessA), waiting for them
// and their exit codes; the power status (part of winbase.h).
#pragma once

#include "windef.h"

#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NO_WINDOW 0x08000000
#define NORMAL_PRIORITY_CLASS 0x00000020

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _SYSTEM_POWER_STATUS {
  BYTE ACLineStatus;  // 0 offline, 1 online, 255 unknown
  BYTE BatteryFlag;   // 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown
  BYTE BatteryLifePercent;  // 0..100, 255 unknown
  BYTE SystemStatusFlag;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
} SYSTEM_POWER_STATUS, *LPSYSTEM_POWER_STATUS;

extern "C" {

// Starts a program from a command line ("path arg ..."; quotes group);
// `show` is an SW_ value of winuser.h.
// Returns a value above 31 on success, else ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
UINT WINAPI WinExec(LPCSTR commandLine, UINT show);

// The process handle is signalled when the program ends.  While a started
// program runs, the suite clock counts it as a running thread, so virtual
// time waits for it as it would for work of the suite's own.
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation);
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
DWORD WINAPI GetProcessId(HANDLE process);

// The calling thread's machine's power status (suite/power.h sets it).
BOOL WINAPI GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status);

}  // extern "C"

#define CreateProcess CreateProcessA
#define STARTUPINFO STARTUPINFOA
