// The SQLite side of the Notes substitute: documents with their items, and
// the view selections over them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sqlite3.h>

#include "notesemu/notes_store.h"

namespace notesemu {

// Item names compare without regard to case, as in Notes.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct DocumentData {
  std::string unid;
  int db = 0;
  int64_t seq = 0;  // 0 until first saved
  double modified = 0;
  std::string folders;  // "|($Inbox)|..."
  std::map<std::string, Value, CaseLess> items;
};

class Backend {
 public:
  static std::shared_ptr<Backend> Open(const std::string& path);
  ~Backend();

  static std::string NewUnid();
  static bool ViewExists(Database db, const std::string& view);

  std::optional<DocumentData> Load(const std::string& unid);
  // Writes the document, gives it its place in the views on first save and
  // advances its last-modified time.
  void Save(DocumentData& doc);
  bool Remove(const std::string& unid);
  void AddToFolder(DocumentData& doc, const std::string& folder);

  struct Position {
    std::string unid;
    int64_t seq;
  };
  std::optional<Position> First(Database db, const std::string& view);
  std::optional<Position> Next(Database db, const std::string& view, int64_t afterSeq);
  long Count(Database db, const std::string& view);
  std::vector<std::string> List(Database db, const std::string& view);

 private:
  explicit Backend(sqlite3* db) : db_(db) {}
  void Exec(const char* sql);
  std::mutex lock_;
  sqlite3* db_;
};

}  // namespace notesemu
