// Shell helpers of the platform layer: only the registry one the suite
// uses.
#pragma once

#include "winreg.h"

extern "C" {

// Deletes the subkey and everything below it.
LSTATUS WINAPI SHDeleteKeyA(HKEY key, LPCSTR subKey);

}  // extern "C"

#define SHDeleteKey SHDeleteKeyA
