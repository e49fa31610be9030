// Activation contexts: a module's manifest (its resource 1 of type
// RT_MANIFEST, or a manifest file) made active on a thread, so that the
// windows the thread creates get the common controls version the manifest
// asks for.  Without an active context a window gets the program's own
// manifest's version, and version 5 when the program has none.
#pragma once

#include "windef.h"

typedef USHORT LANGID;

typedef struct tagACTCTXA {
  ULONG cbSize;
  DWORD dwFlags;
  LPCSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCSTR lpAssemblyDirectory;
  LPCSTR lpResourceName;
  LPCSTR lpApplicationName;
  HMODULE hModule;
} ACTCTXA, *PACTCTXA;
typedef const ACTCTXA* PCACTCTXA;

#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x00000001
#define ACTCTX_FLAG_LANGID_VALID 0x00000002
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x00000004
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x00000008
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x00000010
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x00000020
#define ACTCTX_FLAG_HMODULE_VALID 0x00000080

#define DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION 0x00000001

#define CREATEPROCESS_MANIFEST_RESOURCE_ID 1
#define ISOLATIONAWARE_MANIFEST_RESOURCE_ID 2

#define ERROR_SXS_CANT_GEN_ACTCTX 14001L
#define ERROR_SXS_EARLY_DEACTIVATION 14084L
#define ERROR_SXS_INVALID_DEACTIVATION 14085L

extern "C" {
// INVALID_HANDLE_VALUE on failure.
HANDLE WINAPI CreateActCtxA(PCACTCTXA context);
void WINAPI AddRefActCtx(HANDLE context);
void WINAPI ReleaseActCtx(HANDLE context);
BOOL WINAPI ActivateActCtx(HANDLE context, ULONG_PTR* cookie);
// The cookie must be the thread's latest activation, unless
// DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION ends the later ones too.
BOOL WINAPI DeactivateActCtx(DWORD flags, ULONG_PTR cookie);
// The thread's active context (a new reference), or null for none.
BOOL WINAPI GetCurrentActCtx(HANDLE* context);
}

#define ACTCTX ACTCTXA
#define CreateActCtx CreateActCtxA
