// Main of every test binary.  Each test case runs in a process of its own
// (CTest starts one per case), on the virtual clock, with a fresh scratch
// folder that holds its registry hive, its runtime folder and any files it
// writes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "suite/clock.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("SUITE_TEST_WALL_CLOCK")) suite::clock::SetMode(suite::clock::Mode::virtual_time);
  suite::clock::AdoptCurrentThread();

  std::string scratch = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return 2;
  setenv("SUITE_TEST_DIR", scratch.c_str(), 1);
  setenv("SUITE_HIVE", (scratch + "/hive.db").c_str(), 0);
  setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  // Named objects and sockets meet in a folder of the test's own, and the
  // process list shows only the processes the test started.
  setenv("SUITE_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
  setenv("SUITE_PROCESS_SCOPE", scratch.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  if (!std::getenv("SUITE_KEEP_TEST_DIR")) std::filesystem::remove_all(scratch);
  // Threads a failed test left behind must not run into static destructors.
  std::fflush(nullptr);
  std::_Exit(result);
}
