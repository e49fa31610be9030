// Test helpers for Cantrel: WAV files in the test's scratch folder, and the
// library loaded by name after the test has configured its wave devices
// (the device tables are filled at load).
#pragma once

#include <string>
#include <vector>

#include "Cantrel.h"

namespace cantrel::test {

std::string Scratch(const std::string& name);
// 16-bit samples with no two neighbours alike, so a lost or repeated
// stretch shows.
std::vector<short> Ramp(size_t count, int step = 7);
void WriteWav(const std::string& path, const std::vector<short>& samples, int rate = 8000);
std::vector<short> ReadWav(const std::string& path);

// The library's exports, looked up in the loaded module.
struct Library {
  explicit Library(const char* moduleName = "Cantrel.dll");
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  HMODULE module = nullptr;
#define CANTREL_EXPORT(name) decltype(&::name) name = nullptr;
#include "cantrel_exports.inc"
#undef CANTREL_EXPORT
};

}  // namespace cantrel::test
