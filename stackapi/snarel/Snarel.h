// The input hook library "Snarel.dll": what a program loads to learn of
// cursor moves and the Ctrl+F1 chord while it is in the background.
//
// Two ways in:
//  - NT family: InstallHook(window, TRUE) starts delivering to `window`,
//    InstallHook(window, FALSE) stops; both act for the caller's machine
//    (PC), and installing a window twice delivers once.  The library posts
//    WM_HID_CURSOR_POS for every event that moves the cursor (mouse moves,
//    relative or absolute, and cursor placements; typed or injected) and
//    for a move where it aimed, as a low-level hook sees it: a move that
//    pushes against the right edge reports an x past the screen;
//    WM_HID_SWITCH_KEY for each F1 key-down while a Ctrl key is held.
//    TRUE when the window was installed or removed, FALSE for a window that
//    does not exist or was not installed.
//  - Windows 98/ME: AllMessageProc is installed by the program as a
//    system-wide WH_GETMESSAGE hook procedure (SetWindowsHookEx with this
//    library as module, thread 0).  For every mouse move and key press a
//    thread takes out of its queue (not one it only peeks at), it sends
//    WM_COPYDATA to the window of class "SpyHookClass" and title
//    "SpyHookWindow" on the same machine: dwData is the message
//    (WM_MOUSEMOVE or WM_KEYDOWN), the data two 32-bit values, the
//    message's wParam and lParam.  Messages for that window itself are not
//    handed back to it.  It always goes on with CallNextHookEx.
#pragma once

#include "windows.h"

// Messages the library delivers (NT family) to the installing window.
#define WM_HID_CURSOR_POS (WM_USER + 1)  // cursor x in wParam, y in lParam
#define WM_HID_SWITCH_KEY (WM_USER + 6)  // Ctrl+F1 was pressed

#define SNAREL_HOOK_CLASS "SpyHookClass"
#define SNAREL_HOOK_TITLE "SpyHookWindow"

typedef uint32_t UINT32;  // as the SDK's headers have it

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
