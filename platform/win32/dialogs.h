// Inside the user layer: what the dialog manager shares with the message
// boxes and the dialog class (dialog_manager.cpp, message_box.cpp,
// system_classes.cpp).
#pragma once

#include "user.h"

namespace suite::user {

// Dialog windows keep their state past the dialog manager's own bytes.
constexpr int kDialogEnded = DLGWINDOWEXTRA;  // nonzero once EndDialog ran
constexpr int kDialogResult = DLGWINDOWEXTRA + sizeof(LONG_PTR);
constexpr int kDialogDefId = DLGWINDOWEXTRA + 2 * sizeof(LONG_PTR);
constexpr int kDialogExtra = DLGWINDOWEXTRA + 3 * sizeof(LONG_PTR);

// Runs a dialog's modal loop on the calling thread until EndDialog;
// returns the result (0 when WM_QUIT ended it, which is posted again).
INT_PTR RunDialogLoop(HWND dialog);

bool IsClass(HWND hwnd, const char* name);

}  // namespace suite::user
