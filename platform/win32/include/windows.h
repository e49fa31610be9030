// The platform layer's umbrella header, as code written for Windows
// includes it.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winbase_process.h"
#include "winuser.h"
#include "winnls.h"
#include "timezoneapi.h"
#include "winreg.h"
#include "winresource.h"
#include "winbase_actctx.h"
