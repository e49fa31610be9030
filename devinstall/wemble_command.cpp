// Wemble commands through RUNDLL, and their result values.
#include "wemble_command.h"

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <windows.h>

#include "Marquell.h"
#include "installer/wemble.h"
#include "marquell_constants.h"

namespace marquell {
namespace {

// The result key, created if missing.
HKEY OpenResultKey() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, WEMBLE_RESULT_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

}  // namespace

int RunWembleCommand(const char* command) {
  if (!command) return MARQUELL_INVALID_ARGUMENT;
  std::vector<char> folder(MAX_PATH);
  UINT n = GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
  if (n >= folder.size()) {
    folder.resize(n + 1);
    n = GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
  }
  if (n == 0 || n >= folder.size()) return MARQUELL_FAILED;
  const std::string path = std::string(folder.data(), n) + "\\" + kModemInstaller;
  // "RUNDLL.EXE %s,%s"
  std::string line = "RUNDLL.EXE " + path + "," + command;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return MARQUELL_FAILED;
  WaitForSingleObject(process.hProcess, kCommandWaitMs);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return MARQUELL_OK;
}

void DeleteResult(const char* name) {
  if (HKEY key = OpenResultKey()) {
    RegDeleteValueA(key, name);
    RegCloseKey(key);
  }
}

int ReadResult(const char* name) {
  HKEY key = OpenResultKey();
  if (!key) return kNoResult;
  char text[32] = {};
  DWORD type = 0, size = sizeof text - 1;
  const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return kNoResult;
  text[std::min<DWORD>(size, sizeof text - 1)] = '\0';
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return kNoResult;
  return static_cast<int>(value);
}

}  // namespace marquell
