// The Windows 98/ME modem installer library "Wemble.dll", run through
// RUNDLL: "RUNDLL.EXE <path of Wemble.dll>,<command> <arguments>".  Each
// command is an entry point of the RUNDLL form; the commands that report a
// result write it as decimal text under the Tarrow class key.
#pragma once

#include <windows.h>

// The key the results are written under (HKEY_LOCAL_MACHINE).
#define WEMBLE_RESULT_KEY "System\\CurrentControlSet\\Services\\Class\\Tarrow"
#define WEMBLE_HW_PORT_NUMBER "HwPortNumber"
#define WEMBLE_MODEM_RESULT "ModemInstallResult"
#define WEMBLE_ADDITIONAL_MODEM_RESULT "AdditionalModemInstallResult"
#define WEMBLE_AUDIO_RESULT "AudioInstallResult"

extern "C" {
// The form RUNDLL calls: `arguments` is the rest of its command line.
typedef void (*RunDllEntryFn)(HWND window, HINSTANCE instance, LPSTR arguments, int show);
}
