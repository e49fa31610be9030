// Parsing of "ROOT\sub\key" paths.
#include "key_path.h"

#include <strings.h>

namespace regtool {
namespace {

struct Root {
  const char* shortName;
  const char* longName;
  HKEY key;
};

const Root kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", HKEY_USERS},
};

}  // namespace

std::optional<KeyPath> ParseKeyPath(std::string_view text) {
  const size_t slash = text.find('\\');
  const std::string root(text.substr(0, slash));
  std::string subKey = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
  while (!subKey.empty() && subKey.back() == '\\') subKey.pop_back();
  for (const Root& r : kRoots) {
    if (strcasecmp(root.c_str(), r.shortName) == 0 || strcasecmp(root.c_str(), r.longName) == 0)
      return KeyPath{r.key, r.longName, std::move(subKey)};
  }
  return std::nullopt;
}

}  // namespace regtool
