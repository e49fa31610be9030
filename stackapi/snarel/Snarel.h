// The input hook library "Snarel.dll": what a program loads to learn of
// cursor moves and the Ctrl+F1 chord while it is in the background.
//
// Two ways in:
//  - NT family: InstallHook(window, TRUE) starts delivering to `window`,
//    InstallHook(window, FALSE) stops.
//  - Windows 98/ME: AllMessageProc is installed by the program as a
//    system-wide WH_GETMESSAGE hook procedure (SetWindowsHookEx with this
//    library as module, thread 0).  For every mouse move and key press it
//    sees, it sends WM_COPYDATA to the window of class "SpyHookClass" and
//    title "SpyHookWindow": dwData is the message (WM_MOUSEMOVE or
//    WM_KEYDOWN), the data two 32-bit values, the message's wParam and
//    lParam.
#pragma once

#include "windows.h"

// Messages the library delivers (NT family) to the installing window.
#define WM_HID_CURSOR_POS (WM_USER + 1)  // cursor x in wParam, y in lParam
#define WM_HID_SWITCH_KEY (WM_USER + 6)  // Ctrl+F1 was pressed

#define SNAREL_HOOK_CLASS "SpyHookClass"
#define SNAREL_HOOK_TITLE "SpyHookWindow"

// What WM_COPYDATA carries.
struct SnarelMessageData {
  UINT32 wParam;
  UINT32 lParam;
};

extern "C" {
typedef BOOL(WINAPI* InstallHookFn)(HWND window, BOOL install);
BOOL WINAPI InstallHook(HWND window, BOOL install);
LRESULT CALLBACK AllMessageProc(int code, WPARAM wParam, LPARAM lParam);
}
