// notessync: the synchronisation service as a command-line tool.  It loads
// the object-store library by name, takes its operation table, and lists,
// exports, imports and synchronises the Notes stores.  The Notes
// substitute stands in as "Lotus.NotesSession" ($SUITE_NOTES_DATA names
// its data file).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "notesemu/notes_store.h"
#include "store_lock.h"
#include "sync_client.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnavailable = 3;
constexpr int kExitBusy = 4;

const char kUsage[] =
    "usage: notessync [options] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  stores                    list the stores, whether they are served, and their object counts\n"
    "  export STORE FOLDER       write every object of STORE as a file <id>.vcf|.vcs|.vmg in FOLDER\n"
    "  import STORE FILE...      add each document to STORE, or modify the object it matches\n"
    "  sync STORE FOLDER         run a synchronisation cycle: update the change log in FOLDER, print\n"
    "                            the changes since the anchor kept there, keep the new anchor\n"
    "\n"
    "stores: pb (contacts), cal (calendar and to-dos), msg-in, msg-sent, msg-out\n"
    "\n"
    "options:\n"
    "  --library NAME            the object-store library to load (default Pimlark.dll)\n"
    "  --notes-data FILE         the Notes data file (default $SUITE_NOTES_DATA, or the user's data folder)\n"
    "  --no-notes                run as on a machine without Lotus Notes\n"
    "  --no-wait                 fail at once when another notessync is writing to the store\n"
    "  -q, --quiet               no progress lines\n"
    "  -h, --help                this text\n"
    "\n"
    "import and sync write to the store one run at a time: a second run waits for the first.\n"
    "\n"
    "exit codes: 0 done, 1 an operation failed or a document was refused, 2 wrong usage,\n"
    "            3 the library or Notes is not available, 4 the store is busy (--no-wait)\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "notessync: %s\n\n%s", problem, kUsage);
  return kExitUsage;
}

bool Store(const std::string& name, tOSIF_STOREID& store) {
  if (notessync::StoreFromName(name, store) && store != OSIF_STORE_NOTE) return true;
  std::fprintf(stderr, "notessync: unknown store '%s' (pb, cal, msg-in, msg-sent, msg-out)\n", name.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library = "Pimlark.dll";
  bool notes = true, quiet = false, wait = true;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a == "--library" && i + 1 < argc) {
      library = argv[++i];
    } else if (a == "--notes-data" && i + 1 < argc) {
      setenv("SUITE_NOTES_DATA", argv[++i], 1);
    } else if (a == "--no-notes") {
      notes = false;
    } else if (a == "--no-wait") {
      wait = false;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return Usage("no command given");
  const std::string command = args[0];
  if (command != "stores" && command != "export" && command != "import" && command != "sync")
    return Usage(("unknown command " + command).c_str());
  // stores: no arguments; export and sync: a store and a folder; import: a
  // store and at least one file.
  const size_t wanted = command == "stores" ? 1 : 3;
  if (command == "import" ? args.size() < wanted : args.size() != wanted)
    return Usage(("wrong arguments for " + command).c_str());

  // One writer at a time: the Notes data, and for a cycle its folder too
  // (always in this order).  Held until the process ends.
  notessync::StoreLock lock;
  if (command == "import" || command == "sync") {
    std::vector<std::string> locks = {notesemu::NotesStore::DefaultPath() + ".lock"};
    if (command == "sync") {
      std::error_code ignored;
      std::filesystem::create_directories(args[2], ignored);
      locks.push_back((std::filesystem::path(args[2]) / "notessync.lock").string());
    }
    for (const std::string& path : locks) {
      std::string error;
      if (!lock.Acquire(path, wait, [&] {
            std::fprintf(stderr, "notessync: waiting for another notessync to finish with %s\n", path.c_str());
          }, error)) {
        std::fprintf(stderr, "notessync: %s%s\n", error.c_str(), wait ? "" : " (--no-wait)");
        return wait ? kExitFailed : kExitBusy;
      }
    }
  }
  if (notes) notesemu::RegisterNotesServer();
  notessync::SyncClient client;
  std::string error;
  if (!client.Load(library, error) || !client.Open(error)) {
    std::fprintf(stderr, "notessync: %s\n", error.c_str());
    return kExitUnavailable;
  }

  if (command == "stores") {
    std::printf("Notes session: %s\n", client.SessionText().c_str());
    std::printf("%-9s %-7s %s\n", "store", "served", "objects");
    for (const auto& s : client.Stores()) {
      if (!s.served) std::printf("%-9s %-7s %s\n", s.name, "no", "-");
      else if (s.result != OSIF_OK) std::printf("%-9s %-7s (%s)\n", s.name, "yes", notessync::ResultText(s.result));
      else std::printf("%-9s %-7s %u\n", s.name, "yes", s.count);
    }
    return kExitOk;
  }

  tOSIF_STOREID store;
  if (!Store(args[1], store)) return kExitUsage;
  if (command == "export") {
    size_t written = 0;
    const UINT32 r = client.Export(store, args[2], [&](size_t done, size_t total) {
      if (!quiet && (done % 500 == 0 || done == total) && total >= 500)
        std::fprintf(stderr, "exported %zu of %zu\n", done, total);
    }, written);
    if (r != OSIF_OK) {
      std::fprintf(stderr, "notessync: export stopped after %zu objects: %s\n", written, notessync::ResultText(r));
      return kExitFailed;
    }
    std::printf("exported %zu objects of %s to %s\n", written, notessync::StoreName(store), args[2].c_str());
    return kExitOk;
  }
  if (command == "import") {
    int failed = 0;
    for (const auto& i : client.Import(store, {args.begin() + 2, args.end()})) {
      if (i.result != OSIF_OK) {
        ++failed;
        std::fprintf(stderr, "notessync: %s:%zu: %s\n", i.file.c_str(), i.line,
                     i.error.empty() ? notessync::ResultText(i.result) : i.error.c_str());
        continue;
      }
      std::printf("%s %s from %s\n", i.added ? "added" : "modified", i.id.c_str(), i.file.c_str());
    }
    return failed ? kExitFailed : kExitOk;
  }
  std::vector<notessync::Change> changes;
  bool fullSync = false;
  error.clear();
  const UINT32 r = client.Cycle(store, args[2], changes, fullSync, error);
  if (r != OSIF_OK) {
    std::fprintf(stderr, "notessync: synchronisation failed: %s\n",
                 error.empty() ? notessync::ResultText(r) : error.c_str());
    return kExitFailed;
  }
  if (fullSync) std::printf("the change log no longer reaches the last anchor: every object counts as changed\n");
  for (const auto& c : changes)
    std::printf("%s %s%s%s\n", c.kind == 'H' ? "deleted " : "changed ", c.id.c_str(), c.timestamp.empty() ? "" : " at ",
                c.timestamp.c_str());
  std::printf("%zu change%s in %s\n", changes.size(), changes.size() == 1 ? "" : "s", notessync::StoreName(store));
  return kExitOk;
}
