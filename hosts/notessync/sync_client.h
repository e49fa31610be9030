// The synchronisation service's side of the object-store interface: it
// loads the library by name, takes its operation table once, and lists,
// exports, imports and synchronises stores through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "osif.h"
#include "windows.h"

namespace notessync {

struct StoreInfo {
  tOSIF_STOREID id;
  const char* name;
  bool served;
  UINT32 result;  // of the count
  UINT32 count;
};

struct Change {
  char kind;  // 'M' added or modified, 'H' deleted
  UINT32 number;
  std::string timestamp;
  std::string id;
};

class SyncClient {
 public:
  // Loads `module` ("Pimlark.dll") and takes its table; false with `error`.
  bool Load(const std::string& module, std::string& error);
  // Uses a table the caller filled (tests link the library in).
  void Use(const tOSIF_Interface& table) { osif_ = table; }
  ~SyncClient();

  // Opens the Notes session on this thread.
  bool Open(std::string& error);
  std::string SessionText();
  std::vector<StoreInfo> Stores();

  // One file per object, "<id>.<ext>"; `progress` after every object.
  UINT32 Export(tOSIF_STOREID store, const std::string& folder,
                const std::function<void(size_t done, size_t total)>& progress, size_t& written);
  // Adds each document of each file, or modifies the object
  // NOTES_FindObject matches; one result per document (or per refusal).
  struct Imported {
    std::string file;
    size_t line;  // where the document begins, or where it was refused
    bool added;
    std::string id;
    UINT32 result;
    std::string error;  // why the document was refused
  };
  std::vector<Imported> Import(tOSIF_STOREID store, const std::vector<std::string>& files);
  // A synchronisation cycle against `folder`: update the change log, list
  // the changes since the anchor kept in the folder, close the log and
  // keep the new anchor.  `fullSync` is set when the log no longer reaches
  // back to the anchor (every object is then listed as changed).  A cycle
  // cut short (a crash) counts as not run.  `error` tells a file failure.
  UINT32 Cycle(tOSIF_STOREID store, const std::string& folder, std::vector<Change>& changes, bool& fullSync,
               std::string& error);
  UINT32 Cycle(tOSIF_STOREID store, const std::string& folder, std::vector<Change>& changes, bool& fullSync) {
    std::string error;
    return Cycle(store, folder, changes, fullSync, error);
  }

  const tOSIF_Interface& Table() const { return osif_; }

 private:
  HMODULE module_ = nullptr;
  tOSIF_Interface osif_{};
};

// Store names of the command line ("pb", "cal", "msg-in", ...) and back.
bool StoreFromName(const std::string& name, tOSIF_STOREID& store);
const char* StoreName(tOSIF_STOREID store);
const char* ResultText(UINT32 result);

}  // namespace notessync
