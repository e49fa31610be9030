// Registry throughput: values set and queried per second on a hive file of
// the benchmark's own, and the cost of one enumeration step in keys of 100,
// 1 000 and 10 000 values or subkeys.  Rates are of wall time: a write's
// cost is mostly the hive file's.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "windows.h"

namespace {

// Points the registry at a fresh hive before the first call opens one.
struct ScratchHive {
  ScratchHive() {
    std::string folder = (std::filesystem::temp_directory_path() / "suite-bench-XXXXXX").string();
    if (mkdtemp(folder.data())) {
      path = folder;
      setenv("SUITE_HIVE", (path / "hive.db").c_str(), 1);
    }
  }
  ~ScratchHive() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};
const ScratchHive scratch;

HKEY OpenBenchKey(const char* path) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

void BM_RegSetValueDword(benchmark::State& state) {
  HKEY key = OpenBenchKey("Software\\Bench\\Set");
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("Value" + std::to_string(i));
  DWORD n = 0;
  for (auto _ : state) {
    if (RegSetValueExA(key, names[n % 64].c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4)) {
      state.SkipWithError("RegSetValueExA failed");
      break;
    }
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  RegCloseKey(key);
}
BENCHMARK(BM_RegSetValueDword)->UseRealTime();

void BM_RegQueryValueString(benchmark::State& state) {
  HKEY key = OpenBenchKey("Software\\Bench\\Query");
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) {
    names.push_back("Name" + std::to_string(i));
    const std::string text = "Bluetooth Serial Port " + std::to_string(i);
    RegSetValueExA(key, names.back().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  }
  char buffer[260];
  size_t n = 0;
  for (auto _ : state) {
    DWORD size = sizeof buffer;
    DWORD type = 0;
    if (RegQueryValueExA(key, names[n++ % 64].c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size)) {
      state.SkipWithError("RegQueryValueExA failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations());
  RegCloseKey(key);
}
BENCHMARK(BM_RegQueryValueString)->UseRealTime();

// A program's start: open a key, read a few values, close it.
void BM_RegOpenQueryClose(benchmark::State& state) {
  HKEY setup = OpenBenchKey("Software\\Tessary\\Install");
  RegSetValueExA(setup, "INSTALLDIR", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\Tessary\\"), 12);
  RegCloseKey(setup);
  char buffer[128];
  for (auto _ : state) {
    HKEY key = nullptr;
    DWORD size = sizeof buffer;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessary\\Install", 0, KEY_READ, &key) ||
        RegQueryValueExA(key, "INSTALLDIR", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size)) {
      state.SkipWithError("open or query failed");
      break;
    }
    RegCloseKey(key);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegOpenQueryClose)->UseRealTime();

// A key with `n` values of 4 KiB each (or `n` subkeys), made once per size.
HKEY FilledKey(int n, bool subkeys) {
  const std::string path = std::string("Software\\Bench\\") + (subkeys ? "Keys" : "Values") + std::to_string(n);
  HKEY key = OpenBenchKey(path.c_str());
  DWORD have = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, subkeys ? &have : nullptr, nullptr, nullptr,
                   subkeys ? nullptr : &have, nullptr, nullptr, nullptr, nullptr);
  const std::vector<BYTE> data(4096, 0x5A);
  for (int i = static_cast<int>(have); i < n; ++i) {
    const std::string name = "Entry" + std::to_string(i);
    if (subkeys) {
      HKEY child = nullptr;
      RegCreateKeyExA(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
      RegCloseKey(child);
    } else {
      RegSetValueExA(key, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    }
  }
  return key;
}

// One iteration walks every index in order; the counter is the cost of
// one call.
void BM_RegEnumValueSequential(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HKEY key = FilledKey(n, false);
  std::vector<BYTE> data(8192);
  char name[64];
  for (auto _ : state) {
    for (DWORD i = 0;; ++i) {
      DWORD nameSize = sizeof name;
      DWORD dataSize = static_cast<DWORD>(data.size());
      const LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, data.data(), &dataSize);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) {
        state.SkipWithError("RegEnumValueA failed");
        break;
      }
    }
  }
  state.counters["per_call"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  RegCloseKey(key);
}
BENCHMARK(BM_RegEnumValueSequential)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RegEnumKeyExSequential(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HKEY key = FilledKey(n, true);
  char name[64];
  for (auto _ : state) {
    for (DWORD i = 0;; ++i) {
      DWORD nameSize = sizeof name;
      const LONG rc = RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) {
        state.SkipWithError("RegEnumKeyExA failed");
        break;
      }
    }
  }
  state.counters["per_call"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  RegCloseKey(key);
}
BENCHMARK(BM_RegEnumKeyExSequential)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
