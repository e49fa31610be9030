// Key paths as people type them: a root name ("HKLM" or
// "HKEY_LOCAL_MACHINE", any case) and the subkey below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "windows.h"

namespace regtool {

struct KeyPath {
  HKEY root;
  std::string rootName;  // the long form, for output
  std::string subKey;    // "" for the root itself

  // "HKEY_LOCAL_MACHINE\Software\Tessary"
  std::string Text() const { return subKey.empty() ? rootName : rootName + "\\" + subKey; }
};

// Null when the root is not one the registry knows.
std::optional<KeyPath> ParseKeyPath(std::string_view text);

}  // namespace regtool
