// Exporting 10 000 contacts through the library, as the tool does.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "notesemu/notes_store.h"
#include "sync_client.h"

namespace {

void BM_ExportContacts(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "notessync-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  setenv("SUITE_NOTES_DATA", (dir + "/notes.db").c_str(), 1);
  {
    notesemu::NotesStore store;
    for (long i = 0; i < state.range(0); ++i) {
      const std::string n = std::to_string(i);
      store.AddDocument(notesemu::Database::AddressBook,
                        {{"Type", notesemu::Value::Text("Person")},
                         {"LastName", notesemu::Value::Text("Last" + n)},
                         {"FirstName", notesemu::Value::Text("First" + n)},
                         {"FullName", notesemu::Value::Text("First" + n + " Last" + n)},
                         {"OfficePhoneNumber", notesemu::Value::Text("+1 555 " + n)},
                         {"MailAddress", notesemu::Value::Text("person" + n + "@example.com")},
                         {"Comment", notesemu::Value::Rich("first line\r\nsecond line")}});
    }
  }
  notesemu::RegisterNotesServer();
  notessync::SyncClient client;
  std::string error;
  if (!client.Load("Pimlark.dll", error) || !client.Open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t written = 0;
  for (auto _ : state) {
    if (client.Export(OSIF_STORE_PB, dir + "/export", nullptr, written) != 0) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(written));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExportContacts)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
