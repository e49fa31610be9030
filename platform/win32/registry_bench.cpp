// Registry throughput: values set and queried per second on a hive file of
// the benchmark's own, beside the same operation on a plain SQLite table
// with the hive's durability (write-ahead log, synchronous NORMAL, one
// transaction per call), and the cost of one enumeration step in keys of
// 100, 1 000 and 10 000 values or subkeys.  Rates are of wall time: a
// write's cost is mostly the file's.  The run ends with one "registry to
// plain SQLite" line per operation (registry time over plain time).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>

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
BENCHMARK(BM_RegSetValueDword)->UseRealTime()->Repetitions(3);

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
BENCHMARK(BM_RegQueryValueString)->UseRealTime()->Repetitions(3);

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

// The plain table: a value per (key, name), set by an upsert and read by
// the unique index, prepared once.
struct PlainTable {
  PlainTable() {
    sqlite3_open((scratch.path / "plain.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                 "CREATE TABLE IF NOT EXISTS value(key INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
                 " data BLOB NOT NULL, UNIQUE(key, name))",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO value(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                       "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
                       -1, &set, nullptr);
    sqlite3_prepare_v2(db, "SELECT type, data FROM value WHERE key = ?1 AND name = ?2", -1, &get, nullptr);
  }
  ~PlainTable() {
    sqlite3_finalize(set);
    sqlite3_finalize(get);
    sqlite3_close(db);
  }
  bool Set(int64_t key, const std::string& name, int type, const void* data, int size) {
    sqlite3_bind_int64(set, 1, key);
    sqlite3_bind_text(set, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(set, 3, type);
    sqlite3_bind_blob(set, 4, data, size, SQLITE_STATIC);
    const bool ok = sqlite3_step(set) == SQLITE_DONE;
    sqlite3_reset(set);
    return ok;
  }
  bool Get(int64_t key, const std::string& name, char* buffer, size_t room) {
    sqlite3_bind_int64(get, 1, key);
    sqlite3_bind_text(get, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(get) == SQLITE_ROW;
    if (found) {
      const size_t n = static_cast<size_t>(sqlite3_column_bytes(get, 1));
      std::memcpy(buffer, sqlite3_column_blob(get, 1), std::min(n, room));
    }
    sqlite3_reset(get);
    return found;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* get = nullptr;
};

void BM_PlainSqliteSetDword(benchmark::State& state) {
  PlainTable table;
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("Value" + std::to_string(i));
  DWORD n = 0;
  for (auto _ : state) {
    if (!table.Set(1, names[n % 64], REG_DWORD, &n, 4)) {
      state.SkipWithError("upsert failed");
      break;
    }
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSqliteSetDword)->UseRealTime()->Repetitions(3);

void BM_PlainSqliteQueryString(benchmark::State& state) {
  PlainTable table;
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) {
    names.push_back("Name" + std::to_string(i));
    const std::string text = "Bluetooth Serial Port " + std::to_string(i);
    table.Set(2, names.back(), REG_SZ, text.c_str(), static_cast<int>(text.size() + 1));
  }
  char buffer[260];
  size_t n = 0;
  for (auto _ : state) {
    if (!table.Get(2, names[n++ % 64], buffer, sizeof buffer)) {
      state.SkipWithError("select failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSqliteQueryString)->UseRealTime()->Repetitions(3);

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

// Keeps each benchmark's best time per iteration over its repetitions.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double t = run.GetAdjustedRealTime();
      auto [it, added] = times_.emplace(run.run_name.function_name, t);
      if (!added) it->second = std::min(it->second, t);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  const std::pair<const char*, const char*> pairs[][2] = {
      {{"set", "BM_RegSetValueDword"}, {"set", "BM_PlainSqliteSetDword"}},
      {{"query", "BM_RegQueryValueString"}, {"query", "BM_PlainSqliteQueryString"}}};
  for (const auto& pair : pairs) {
    const double registry = collector.Time(pair[0].second), plain = collector.Time(pair[1].second);
    if (registry > 0 && plain > 0) std::printf("registry to plain SQLite, %s: %.2f\n", pair[0].first, registry / plain);
  }
  return 0;
}
