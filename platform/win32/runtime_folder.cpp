// The runtime folder of the suite's processes.
#include "suite/runtime.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace suite::runtime {

std::string Folder() {
  std::string path;
  if (const char* dir = std::getenv("SUITE_RUNTIME_DIR"); dir && *dir)
    path = dir;
  else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
    path = std::string(xdg) + "/bluetooth-suite";
  else
    path = "/tmp/bluetooth-suite-" + std::to_string(getuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  return path;
}

}  // namespace suite::runtime
