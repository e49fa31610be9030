// Activating a module's common controls manifest.
#include "Tirrel.h"

#define TIRREL_EXPORT extern "C" __attribute__((visibility("default")))

// The record is 32 bytes on the target; the 64-bit build's is wider.
static_assert(sizeof(void*) != 4 || sizeof(ACTCTXA) == 32);

TIRREL_EXPORT ULONG_PTR BtActivateComCtl6(const char* modulePath) {
  ACTCTXA request{};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = modulePath;
  request.lpResourceName = MAKEINTRESOURCE(1);
  HANDLE context = CreateActCtxA(&request);
  if (context == INVALID_HANDLE_VALUE) return 0;
  ULONG_PTR cookie = 0;
  // The context is kept: the namespace view runs under it until it
  // deactivates the cookie.
  return ActivateActCtx(context, &cookie) ? cookie : 0;
}

TIRREL_EXPORT BOOL BtDeactivateActCtx(DWORD flags, ULONG_PTR cookie) { return DeactivateActCtx(flags, cookie); }
