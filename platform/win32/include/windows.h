// The platform layer's umbrella header, as code written for Windows
// includes it.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
