// suite-demo: runs the suite's scenarios end to end on the emulated stack
// and prints what happens, step by step.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "scenario.h"
#include "suite/clock.h"

namespace suite::demo {

std::vector<Scenario>& Scenarios() {
  static std::vector<Scenario> scenarios;
  return scenarios;
}

void Output::Step(const std::string& text) { std::printf("\n  %d. %s\n", ++step_, text.c_str()); }
void Output::Say(const std::string& text) { std::printf("     %s\n", text.c_str()); }

void Output::Stepf(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Step(buffer);
}

void Output::Sayf(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Say(buffer);
}

}  // namespace suite::demo

namespace {

void Usage() {
  std::printf(
      "usage: suite-demo [--list] [--wall] [SCENARIO...]\n"
      "Runs the named scenarios (all of them when none is named) and prints\n"
      "what happens.  --list shows the scenarios.  The scenarios run on the\n"
      "suite's virtual clock unless --wall is given, and in a registry hive of\n"
      "their own unless SUITE_HIVE names one.\n");
}

bool Run(const suite::demo::Scenario& s) {
  std::printf("=== %s: %s\n", s.name.c_str(), s.summary.c_str());
  suite::demo::Output out;
  const bool ok = s.run(out);
  std::printf("\n=== %s: %s\n\n", s.name.c_str(), ok ? "done" : "FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  auto scenarios = suite::demo::Scenarios();
  std::sort(scenarios.begin(), scenarios.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::vector<std::string> names;
  bool wall = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--wall")) {
      wall = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      Usage();
      return 0;
    }
    if (!std::strcmp(argv[i], "--list")) {
      for (auto& s : scenarios) std::printf("%-24s %s\n", s.name.c_str(), s.summary.c_str());
      return 0;
    }
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "suite-demo: unknown option %s\n", argv[i]);
      Usage();
      return 2;
    }
    names.push_back(argv[i]);
  }
  if (!wall) suite::clock::SetMode(suite::clock::Mode::virtual_time);
  suite::clock::AdoptCurrentThread();
  std::vector<const suite::demo::Scenario*> chosen;
  for (auto& name : names) {
    auto it = std::find_if(scenarios.begin(), scenarios.end(), [&](auto& s) { return s.name == name; });
    if (it == scenarios.end()) {
      std::fprintf(stderr, "suite-demo: no scenario named \"%s\" (try --list)\n", name.c_str());
      return 2;
    }
    chosen.push_back(&*it);
  }
  if (names.empty())
    for (auto& s : scenarios) chosen.push_back(&s);

  // A hive of the demo's own, unless the user names one.
  std::string scratchHive;
  if (!std::getenv("SUITE_HIVE")) {
    scratchHive = (std::filesystem::temp_directory_path() / ("suite-demo-" + std::to_string(getpid()) + ".db")).string();
    setenv("SUITE_HIVE", scratchHive.c_str(), 1);
  }
  bool ok = true;
  for (auto* s : chosen) ok = Run(*s) && ok;
  if (!scratchHive.empty())
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(scratchHive + suffix);
  // The world's thread and the programs' threads still run: they must not
  // run into static destructors.
  std::fflush(nullptr);
  std::_Exit(ok ? 0 : 1);
}
