// Prepared statements of the hive.
#include "hive_statement.h"

namespace suite::registry {

void Check(sqlite3* db, int rc, const char* what) {
  if (rc == SQLITE_OK) return;
  throw HiveError(rc, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  Check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr), sql);
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Query::~Query() {
  if (!s_.stmt_) return;
  sqlite3_reset(s_.stmt_);
  sqlite3_clear_bindings(s_.stmt_);
}

Query& Query::Bind(int index, int64_t value) {
  Check(s_.db_, sqlite3_bind_int64(s_.stmt_, index, value), "bind");
  return *this;
}

Query& Query::Bind(int index, std::string_view text) {
  // A non-null pointer, so that an empty name binds as '' and not NULL.
  Check(s_.db_, sqlite3_bind_text(s_.stmt_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT),
        "bind");
  return *this;
}

Query& Query::BindBlob(int index, std::span<const uint8_t> bytes) {
  static const uint8_t kNone = 0;
  Check(s_.db_, sqlite3_bind_blob(s_.stmt_, index, bytes.empty() ? &kNone : bytes.data(),
                                  static_cast<int>(bytes.size()), SQLITE_TRANSIENT),
        "bind");
  return *this;
}

bool Query::Step() {
  const int rc = sqlite3_step(s_.stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw HiveError(rc, std::string(sqlite3_sql(s_.stmt_)) + ": " + sqlite3_errmsg(s_.db_));
}

bool Query::IsNull(int column) const { return sqlite3_column_type(s_.stmt_, column) == SQLITE_NULL; }

int64_t Query::Int(int column) const { return sqlite3_column_int64(s_.stmt_, column); }

std::string_view Query::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_.stmt_, column));
  if (!text) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s_.stmt_, column)));
}

std::span<const uint8_t> Query::Blob(int column) const {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(s_.stmt_, column));
  return data ? std::span<const uint8_t>(data, static_cast<size_t>(sqlite3_column_bytes(s_.stmt_, column)))
              : std::span<const uint8_t>();
}

}  // namespace suite::registry
