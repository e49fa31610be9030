// The firmware tool's settings under HKEY_CURRENT_USER
// "Software\Tessary\Fennic": the DFU file last started ("FileName") and
// the choice not to be told of a completed upgrade again ("DontShowAgain").
#pragma once

#include "afx.h"
#include "windows.h"

namespace FennicSettings {

// Creates the key when it is missing; FALSE when it cannot be made.
BOOL Create();
// The stored path, or "" when there is none or it is longer than a path
// the dialog takes (it is never cut).
CString FileName();
BOOL SetFileName(LPCSTR path);
// Absent counts as 0.
DWORD DontShowAgain();
BOOL SetDontShowAgain(DWORD value);

}  // namespace FennicSettings
