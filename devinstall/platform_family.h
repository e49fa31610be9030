// Which family of Windows the library runs on, fixed when it loads.
#pragma once

#include <windows.h>

namespace marquell {
// True on the NT family (2000, XP), false on 98/ME.
extern BYTE IsNT;
}  // namespace marquell
