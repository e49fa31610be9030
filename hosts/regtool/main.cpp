// suite-reg: lists, reads, writes and deletes keys and values of the
// suite's registry, in the manner of reg.exe.
#include <cstdlib>
#include <iostream>

#include "commands.h"
#include "options.h"

int main(int argc, char** argv) {
  using namespace regtool;
  Options options;
  std::string error;
  if (!ParseArguments(std::span<char* const>(argv + 1, static_cast<size_t>(argc - 1)), options, error)) {
    std::cerr << "suite-reg: " << error << "\n" << "Try 'suite-reg --help'.\n";
    return kExitUsage;
  }
  // The registry opens its hive on the first call, from the environment.
  if (options.hive) setenv("SUITE_HIVE", options.hive->c_str(), 1);
  switch (options.command) {
    case Command::help:
      std::cout << UsageText();
      return kExitOk;
    case Command::query:
      return RunQuery(options, std::cout, std::cerr);
    case Command::add:
      return RunAdd(options, std::cerr);
    case Command::remove:
      return RunDelete(options, std::cerr);
  }
  return kExitUsage;
}
