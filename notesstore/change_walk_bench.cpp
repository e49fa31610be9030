// The change walk over logs of 10 000 and 100 000 lines (a first
// synchronisation of N documents writes N lines, each its own object, and
// some objects changed again later).  The walk stays linear in the log's
// length; the reported complexity shows it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "notesemu/notes_store.h"
#include "osif_operations.h"

namespace {

std::string Scratch() {
  static std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "pimlark-bench-XXXXXX").string();
    if (!mkdtemp(d.data())) std::abort();
    setenv("SUITE_NOTES_DATA", (d + "/notes.db").c_str(), 1);
    notesemu::RegisterNotesServer();
    NOTES_Open(0);
    static struct Cleanup {
      std::string dir;
      ~Cleanup() { std::filesystem::remove_all(dir); }
    } cleanup{d};
    return d;
  }();
  return dir;
}

// A log of `lines` lines; every tenth object is changed once more at the end.
void PrepareLog(long lines) {
  const std::string dir = Scratch();
  std::ofstream log(dir + "/notes_pb_change.log");
  char id[40];
  long number = 0;
  for (long i = 0; i < lines - lines / 10; ++i) {
    std::snprintf(id, sizeof id, "%032lX", i);
    log << "M:" << ++number << ":20020619T100000Z:" << id << "\n";
  }
  for (long i = 0; i < lines / 10; ++i) {
    std::snprintf(id, sizeof id, "%032lX", i * 9);
    log << "M:" << ++number << ":20020619T110000Z:" << id << "\n";
  }
  log.close();
  std::ofstream(dir + "/notes_pb_object.log") << "45000101T000000Z\n";
  const std::string folder = dir + "\\";
  const std::u16string wide(folder.begin(), folder.end());
  if (notes_UpdateChangeLog(0, wide.c_str()) != 0) std::abort();
}

void BM_ChangeWalk(benchmark::State& state) {
  PrepareLog(state.range(0));
  long seen = 0;
  for (auto _ : state) {
    tOSIF_Anchor anchor{};
    tOSIF_ClEntry entry;
    seen = 0;
    for (UINT32 r = NOTES_GetFirstChange(0, &anchor, &entry); r == 0; r = NOTES_GetNextChange(0, &entry)) ++seen;
    benchmark::DoNotOptimize(seen);
  }
  state.counters["changes"] = static_cast<double>(seen);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChangeWalk)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
