// Code pages and the conversions between multibyte and wide text.  The ANSI
// code page of this platform is UTF-8, as on a Windows system set to the
// UTF-8 code page; WCHAR text is UTF-16.
#pragma once

#include "windef.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

extern "C" {

UINT WINAPI GetACP(void);
UINT WINAPI GetOEMCP(void);

// Windows semantics: a length of -1 converts up to and including the NUL;
// an output size of 0 asks for the size needed.  Returns the number of
// units written (or needed), 0 on failure with the last error set.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar);

}  // extern "C"
