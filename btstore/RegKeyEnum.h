// CRegKeyEnum: the subkeys of one key, one name at a time, in the
// registry's enumeration order.
#pragma once

#include <string>

#include "windows.h"

namespace btstore {

class CRegKeyEnum {
 public:
  CRegKeyEnum(std::string path, HKEY root);
  ~CRegKeyEnum();
  CRegKeyEnum(const CRegKeyEnum&) = delete;
  CRegKeyEnum& operator=(const CRegKeyEnum&) = delete;

  // The next subkey name; false at the end or when the key cannot be opened.
  bool Next(std::string& name);

 private:
  std::string path_;
  HKEY root_;
  HKEY key_ = nullptr;
  bool tried_ = false;
  DWORD index_ = 0;
};

}  // namespace btstore
