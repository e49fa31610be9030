// FennicSettings over the registry.
#include "FennicSettings.h"

#include <algorithm>
#include <cstring>

#include "winreg.h"

namespace FennicSettings {
namespace {

constexpr const char* kKey = "Software\\Tessary\\Fennic";

// The key, opened for the life of the object.
class Key {
 public:
  Key() { RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key_); }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

BOOL Create() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return FALSE;
  }
  RegCloseKey(key);
  return TRUE;
}

CString FileName() {
  Key key;
  char path[MAX_PATH] = "";
  DWORD size = sizeof(path);
  DWORD type = 0;
  if (!key.get() ||
      RegQueryValueExA(key.get(), "FileName", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return "";
  }
  // 259 characters and the terminator fit; a value stored without one
  // that fills the buffer is longer than that.
  if (size == sizeof(path) && path[size - 1] != '\0') return "";
  path[std::min<DWORD>(size, MAX_PATH - 1)] = '\0';
  return path;
}

BOOL SetFileName(LPCSTR path) {
  Key key;
  if (!key.get()) return FALSE;
  return RegSetValueExA(key.get(), "FileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                        static_cast<DWORD>(std::strlen(path) + 1)) == ERROR_SUCCESS;
}

DWORD DontShowAgain() {
  Key key;
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  if (!key.get() ||
      RegQueryValueExA(key.get(), "DontShowAgain", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    return 0;
  }
  return value;
}

BOOL SetDontShowAgain(DWORD value) {
  Key key;
  if (!key.get()) return FALSE;
  return RegSetValueExA(key.get(), "DontShowAgain", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value)) == ERROR_SUCCESS;
}

}  // namespace FennicSettings
