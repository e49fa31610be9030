// Wide-character file functions of the C run-time and the file API.  Paths
// are UTF-16 and reach the file system as UTF-8, with every backslash read
// as a path separator (so "C:\sync\" style folder texts and POSIX paths
// both work).
#pragma once

#include <cstdio>
#include <string>

#include "windef.h"

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

extern "C" {

FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
int _wremove(const WCHAR* path);
int _wrename(const WCHAR* oldPath, const WCHAR* newPath);

BOOL WINAPI DeleteFileW(LPCWSTR path);
// With MOVEFILE_REPLACE_EXISTING the target is replaced atomically; with
// MOVEFILE_WRITE_THROUGH the call returns once the move is on the disk.
BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
DWORD WINAPI GetFileAttributesW(LPCWSTR path);
// `path` in the ANSI code page.
DWORD WINAPI GetFileAttributesA(LPCSTR path);

}  // extern "C"

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

namespace suite::files {

// The native (UTF-8, '/'-separated) form of a wide path.
std::string NativePath(const WCHAR* path);

}  // namespace suite::files
