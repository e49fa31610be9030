// Wide-character file functions over UTF-8 paths.
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "winbase.h"
#include "winerror.h"
#include "winnls.h"
#include "wstdio.h"

namespace suite::files {

std::string NativePath(const WCHAR* path) {
  if (!path) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace suite::files

namespace {

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace

extern "C" {

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string m = suite::files::NativePath(mode);
  // Text and binary modes are the same here.
  std::string native;
  for (char c : m)
    if (c != 't' && c != 'b') native.push_back(c);
  return std::fopen(suite::files::NativePath(path).c_str(), native.c_str());
}

int _wremove(const WCHAR* path) { return std::remove(suite::files::NativePath(path).c_str()); }

int _wrename(const WCHAR* oldPath, const WCHAR* newPath) {
  // The C run-time's rename refuses an existing target.
  const std::string target = suite::files::NativePath(newPath);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(suite::files::NativePath(oldPath).c_str(), target.c_str());
}

BOOL WINAPI DeleteFileW(LPCWSTR path) {
  if (::unlink(suite::files::NativePath(path).c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  const std::string from = suite::files::NativePath(existing);
  const std::string to = suite::files::NativePath(target);
  struct stat st {};
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::stat(to.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // The move is on the disk once the folder that records it is.
    const size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) {
      SetLastError(ErrorFromErrno(errno));
      return FALSE;
    }
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
  struct stat st {};
  if (::stat(suite::files::NativePath(path).c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  const int n = path ? MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0) : 0;
  if (n <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
  return GetFileAttributesW(wide.c_str());
}

}  // extern "C"
