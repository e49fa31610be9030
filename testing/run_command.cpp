// Running shell commands from tests.
#include "run_command.h"

#include <cstdio>

#include "suite/clock.h"

namespace suite::test {

std::string RunCommand(const std::string& command) {
  std::string out;
  clock::BlockingRegion outside;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace suite::test
