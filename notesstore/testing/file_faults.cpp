// Injected failures of the file routines, for the library's tests.
#include "file_faults.h"

#include <cerrno>
#include <vector>

namespace osif {

namespace {

struct Fault {
  files::Step step;
  std::u16string pathPart;
  int skip;
};
std::vector<Fault> g_faults;

}  // namespace

void testing::InjectFault(files::Step step, const std::u16string& pathPart, int skip) {
  g_faults.push_back({step, pathPart, skip});
}

void testing::ClearFaults() { g_faults.clear(); }

bool files::Faulted(Step step, const std::u16string& path) {
  for (auto it = g_faults.begin(); it != g_faults.end(); ++it) {
    if (it->step != step || (!it->pathPart.empty() && path.find(it->pathPart) == std::u16string::npos)) continue;
    if (it->skip > 0) {
      --it->skip;
      return false;
    }
    g_faults.erase(it);
    errno = EIO;
    return true;
  }
  return false;
}

}  // namespace osif
