// Registry helpers of the installer stand-ins.
#include "registry_keys.h"

#include <cstdio>
#include <vector>

namespace installer_emu {

bool Key::Open(const std::string& path) {
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key_) == ERROR_SUCCESS;
}

bool Key::Create(const std::string& path, bool* created) {
  DWORD disposition = 0;
  const bool ok = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key_, &disposition) == ERROR_SUCCESS;
  if (created) *created = ok && disposition == REG_CREATED_NEW_KEY;
  return ok;
}

void SetText(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

void SetNumber(HKEY key, const char* name, DWORD number) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

std::string GetText(HKEY key, const char* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return "";
  std::vector<char> data(size + 1, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return "";
  return std::string(data.data());
}

void DeleteTree(const std::string& path) { RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str()); }

std::string InstanceName(int n) {
  char name[8];
  std::snprintf(name, sizeof name, "%04d", n);
  return name;
}

int ClaimInstance(const std::string& path) {
  for (int n = 0; n < 10000; ++n) {
    Key key;
    bool created = false;
    if (!key.Create(path + "\\" + InstanceName(n), &created)) return -1;
    if (created) return n;
  }
  return -1;
}

}  // namespace installer_emu
