// A prepared SQLite statement of the hive, kept for the life of the
// connection, and the scoped use of it that binds, steps and resets.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace suite::registry {

// An SQLite failure inside the hive; the registry turns it into a result
// code at its boundary.
class HiveError : public std::runtime_error {
 public:
  HiveError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Throws HiveError unless `rc` is SQLITE_OK.
void Check(sqlite3* db, int rc, const char* what);

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Drops the statement without finalising it (a connection inherited
  // across fork must not be touched).
  void Abandon() { stmt_ = nullptr; }

 private:
  friend class Query;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// One execution of a statement.  Columns read from a row stay valid until
// the next Step or the end of the Query, which resets the statement.
class Query {
 public:
  explicit Query(Statement& statement) : s_(statement) {}
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Parameters count from 1.
  Query& Bind(int index, int64_t value);
  Query& Bind(int index, std::string_view text);
  Query& BindBlob(int index, std::span<const uint8_t> bytes);

  // True while there is a row; throws on failure.
  bool Step();
  // Runs a statement that returns no rows.
  void Run() { while (Step()) {} }

  bool IsNull(int column) const;
  int64_t Int(int column) const;
  std::string_view Text(int column) const;
  std::span<const uint8_t> Blob(int column) const;

 private:
  Statement& s_;
};

}  // namespace suite::registry
