// Subkey enumeration (see RegKeyEnum.h).
#include "RegKeyEnum.h"

#include "BtConfigStore.h"

namespace btstore {

CRegKeyEnum::CRegKeyEnum(std::string path, HKEY root) : path_(std::move(path)), root_(root) {}

CRegKeyEnum::~CRegKeyEnum() {
  if (key_) RegCloseKey(key_);
}

bool CRegKeyEnum::Next(std::string& name) {
  if (!tried_) {
    tried_ = true;
    if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  if (!key_) return false;
  // A name too long for the buffer is skipped, not cut: a cut name would
  // name another key.
  for (;;) {
    char buffer[btconfig::kTextSize];
    DWORD size = sizeof buffer;
    const LONG rc = RegEnumKeyExA(key_, index_++, buffer, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) {
      name.assign(buffer, size);
      return true;
    }
    if (rc != ERROR_MORE_DATA) return false;
  }
}

}  // namespace btstore
