// The shell view helpers "Tirrel.dll": let a namespace view built for
// older Windows use the XP list views.  Each export is one Windows call:
// activating a module's common controls 6 manifest, switching a list
// view's mode (tiles included), setting an item's tile columns, and
// mapping list-view modes to the shell's folder view modes and back.
#pragma once

#include <windows.h>

class CWnd;

extern "C" {
// The activation cookie of the module's manifest (resource 1), now active
// on the calling thread; 0 when the module has none or it cannot be
// activated.  The context stays alive for as long as it is active.
ULONG_PTR BtActivateComCtl6(const char* modulePath);
BOOL BtDeactivateActCtx(DWORD flags, ULONG_PTR cookie);
// LVM_SETVIEW / LVM_GETVIEW.
LRESULT BtSetView(HWND listView, DWORD view);
DWORD BtGetView(HWND listView);
// The item shows columns 1 and 2 under its name in the tile view.
LRESULT SetTileColumns(CWnd* listView, int item);
int LVtoFVM(int view);
int FVMtoLV(int folderViewMode);
}
