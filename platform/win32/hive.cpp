// The hive's SQLite schema, connection and statements.
#include "hive.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include "registry_names.h"

namespace suite::registry {
namespace {

// Windows file times count 100 ns from 1601; Unix time starts 11 644 473 600
// seconds later.
int64_t FileTimeNow() {
  using namespace std::chrono;
  const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return since1970 / 100 + 116444736000000000LL;
}

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string what = std::string(sql) + ": " + (message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    throw HiveError(rc, what);
  }
}

constexpr const char* kSchema = R"sql(
CREATE TABLE key(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES key(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  written INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX key_child ON key(parent, folded);
CREATE TABLE value(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES key(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX value_name ON value(key, folded);
)sql";

}  // namespace

struct Hive::Statements {
  explicit Statements(sqlite3* db)
      : beginRead(db, "BEGIN"),
        beginWrite(db, "BEGIN IMMEDIATE"),
        commit(db, "COMMIT"),
        rollback(db, "ROLLBACK"),
        exists(db, "SELECT 1 FROM key WHERE id = ?1"),
        findChild(db, "SELECT id FROM key WHERE parent = ?1 AND folded = ?2"),
        addChild(db, "INSERT INTO key(parent, name, folded, written) VALUES(?1, ?2, ?3, ?4)"),
        hasChildren(db, "SELECT 1 FROM key WHERE parent = ?1 LIMIT 1"),
        parentOf(db, "SELECT parent FROM key WHERE id = ?1"),
        deleteKey(db, "DELETE FROM key WHERE id = ?1"),
        deleteChildren(db, "DELETE FROM key WHERE parent = ?1"),
        deleteValues(db, "DELETE FROM value WHERE key = ?1"),
        // Only a time older than the resolution (or ahead of the clock) is
        // rewritten, so a run of writes to one key adds no page per write.
        touch(db, "UPDATE key SET written = ?2 WHERE id = ?1 AND (written <= ?2 - ?3 OR written > ?2)"),
        getValue(db, "SELECT type, data FROM value WHERE key = ?1 AND folded = ?2"),
        setValue(db,
                 "INSERT INTO value(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                 "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"),
        deleteValue(db, "DELETE FROM value WHERE key = ?1 AND folded = ?2"),
        keyInfo(db, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM key WHERE parent = ?1"),
        valueInfo(db,
                  "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
                  "FROM value WHERE key = ?1"),
        written(db, "SELECT written FROM key WHERE id = ?1"),
        childIds(db, "SELECT id FROM key WHERE parent = ?1 ORDER BY folded"),
        childById(db, "SELECT name, written FROM key WHERE id = ?1"),
        valueIds(db, "SELECT id FROM value WHERE key = ?1 ORDER BY id"),
        valueById(db, "SELECT name, type, data FROM value WHERE id = ?1"),
        dataVersion(db, "PRAGMA data_version") {}

  Statement beginRead, beginWrite, commit, rollback;
  Statement exists, findChild, addChild, hasChildren, parentOf;
  Statement deleteKey, deleteChildren, deleteValues, touch;
  Statement getValue, setValue, deleteValue;
  Statement keyInfo, valueInfo, written;
  Statement childIds, childById, valueIds, valueById, dataVersion;
};

void Hive::CloseDb::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

std::string Hive::PathFromEnvironment() {
  if (const char* hive = std::getenv("SUITE_HIVE"); hive && *hive) return hive;
  std::filesystem::path base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* user = getpwuid(getuid());
      home = user ? user->pw_dir : "/tmp";
    }
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return (base / "bluetooth-suite" / "registry.db").string();
}

Hive::Hive(const std::string& path) {
  const std::filesystem::path file(path);
  std::error_code ignored;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  // The hive holds the user's settings, stored passwords among them: like a
  // Windows user profile, it is the owner's alone.  SQLite's side files take
  // the mode of the main file.
  if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);

  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  db_.reset(db);
  Check(db, rc, path.c_str());
  sqlite3_extended_result_codes(db, 1);
  Check(db, sqlite3_busy_timeout(db, kBusyTimeoutMs), "busy timeout");
  // WAL lets readers go on while a writer commits; NORMAL syncing keeps
  // every commit across a crash of the process.  Switching a new file to
  // WAL needs it alone for a moment, and fails at once instead of waiting
  // when another process opens it at the same time: so try again.
  for (int waited = 0;; waited += kJournalRetryMs) {
    try {
      Exec(db, "PRAGMA journal_mode = WAL");
      break;
    } catch (const HiveError& e) {
      if ((e.code() & 0xFF) != SQLITE_BUSY || waited >= kBusyTimeoutMs) throw;
      sqlite3_sleep(kJournalRetryMs);
    }
  }
  Exec(db, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
  CreateSchema();
  s_ = std::make_unique<Statements>(db);
}

Hive::~Hive() = default;

void Hive::Abandon() {
  (void)s_.release();
  (void)db_.release();
}

void Hive::CreateSchema() {
  sqlite3* db = db_.get();
  Exec(db, "BEGIN IMMEDIATE");
  try {
    sqlite3_stmt* stmt = nullptr;
    Check(db, sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr), "user_version");
    const int format = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (format > kHiveFormat) throw HiveError(SQLITE_CANTOPEN, "hive format " + std::to_string(format) + " is newer");
    if (format == 0) {
      Exec(db, kSchema);
      Exec(db,
           "INSERT INTO key(id, parent, name, folded) VALUES"
           " (1, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
           " (2, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
           " (3, NULL, 'HKEY_USERS', 'HKEY_USERS'),"
           " (4, 1, 'SOFTWARE', 'SOFTWARE'),"
           " (5, 4, 'Classes', 'CLASSES')");
      Exec(db, ("PRAGMA user_version = " + std::to_string(kHiveFormat)).c_str());
    }
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

Hive::Transaction::~Transaction() {
  if (!open_) return;
  try {
    Query(hive_.s_->rollback).Run();
  } catch (const HiveError&) {
    // A failed statement may have ended the transaction already.
  }
}

Hive::Transaction::Transaction(Hive& hive, bool write) : hive_(hive) {
  Query(write ? hive.s_->beginWrite : hive.s_->beginRead).Run();
  open_ = true;
}

void Hive::Transaction::Commit() {
  Query(hive_.s_->commit).Run();
  open_ = false;
}

bool Hive::Exists(KeyId key) { return Query(s_->exists).Bind(1, key).Step(); }

std::optional<KeyId> Hive::FindChild(KeyId parent, std::string_view name) {
  Query q(s_->findChild);
  if (!q.Bind(1, parent).Bind(2, FoldName(name)).Step()) return std::nullopt;
  return q.Int(0);
}

KeyId Hive::AddChild(KeyId parent, std::string_view name) {
  const int64_t now = FileTimeNow();
  Query(s_->addChild).Bind(1, parent).Bind(2, name).Bind(3, FoldName(name)).Bind(4, now).Run();
  const KeyId id = sqlite3_last_insert_rowid(db_.get());
  Touch(parent);
  ListChanged(parent);
  return id;
}

bool Hive::HasChildren(KeyId key) { return Query(s_->hasChildren).Bind(1, key).Step(); }

std::optional<KeyId> Hive::ParentOf(KeyId key) {
  Query q(s_->parentOf);
  if (!q.Bind(1, key).Step() || q.IsNull(0)) return std::nullopt;
  return q.Int(0);
}

void Hive::Delete(KeyId key) {
  const std::optional<KeyId> parent = ParentOf(key);
  Query(s_->deleteKey).Bind(1, key).Run();
  if (parent) Touch(*parent);
  ++treeChanges_;
}

void Hive::DeleteContents(KeyId key) {
  Query(s_->deleteChildren).Bind(1, key).Run();
  Query(s_->deleteValues).Bind(1, key).Run();
  Touch(key);
  ++treeChanges_;
}

void Hive::Touch(KeyId key) {
  Query(s_->touch).Bind(1, key).Bind(2, FileTimeNow()).Bind(3, kWriteTimeResolution).Run();
}

bool Hive::GetValue(KeyId key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data) {
  Query q(s_->getValue);
  if (!q.Bind(1, key).Bind(2, FoldName(name)).Step()) return false;
  type = static_cast<uint32_t>(q.Int(0));
  const auto bytes = q.Blob(1);
  data.assign(bytes.begin(), bytes.end());
  return true;
}

void Hive::SetValue(KeyId key, std::string_view name, uint32_t type, std::span<const uint8_t> data) {
  // A new value gets a new row id; an update keeps its row.
  const int64_t lastRow = sqlite3_last_insert_rowid(db_.get());
  Query(s_->setValue)
      .Bind(1, key)
      .Bind(2, name)
      .Bind(3, FoldName(name))
      .Bind(4, static_cast<int64_t>(type))
      .BindBlob(5, data)
      .Run();
  if (sqlite3_last_insert_rowid(db_.get()) != lastRow) ListChanged(key);
  Touch(key);
}

bool Hive::DeleteValue(KeyId key, std::string_view name) {
  Query(s_->deleteValue).Bind(1, key).Bind(2, FoldName(name)).Run();
  if (sqlite3_changes(db_.get()) == 0) return false;
  ListChanged(key);
  Touch(key);
  return true;
}

namespace {
std::vector<int64_t> Ids(Statement& statement, KeyId key) {
  std::vector<int64_t> ids;
  Query q(statement);
  q.Bind(1, key);
  while (q.Step()) ids.push_back(q.Int(0));
  return ids;
}
}  // namespace

std::vector<int64_t> Hive::ChildIds(KeyId parent) { return Ids(s_->childIds, parent); }

std::optional<std::pair<std::string, int64_t>> Hive::ChildById(int64_t id) {
  Query q(s_->childById);
  if (!q.Bind(1, id).Step()) return std::nullopt;
  return std::make_pair(std::string(q.Text(0)), q.Int(1));
}

std::vector<int64_t> Hive::ValueIds(KeyId key) { return Ids(s_->valueIds, key); }

bool Hive::ValueById(int64_t id, ValueRecord& out) {
  Query q(s_->valueById);
  if (!q.Bind(1, id).Step()) return false;
  out.name = q.Text(0);
  out.type = static_cast<uint32_t>(q.Int(1));
  const auto bytes = q.Blob(2);
  out.data.assign(bytes.begin(), bytes.end());
  return true;
}

uint64_t Hive::ListStamp(KeyId key) {
  // data_version moves when another connection commits; our own changes
  // we count.
  Query q(s_->dataVersion);
  const uint64_t others = q.Step() ? static_cast<uint64_t>(q.Int(0)) : 0;
  const auto own = listChanges_.find(key);
  const uint32_t mine = treeChanges_ + (own == listChanges_.end() ? 0 : own->second);
  return others << 32 | mine;
}

KeyInfo Hive::Info(KeyId key) {
  KeyInfo info;
  {
    Query q(s_->keyInfo);
    q.Bind(1, key).Step();
    info.subKeys = static_cast<uint32_t>(q.Int(0));
    info.maxSubKeyName = static_cast<uint32_t>(q.Int(1));
  }
  {
    Query q(s_->valueInfo);
    q.Bind(1, key).Step();
    info.values = static_cast<uint32_t>(q.Int(0));
    info.maxValueName = static_cast<uint32_t>(q.Int(1));
    info.maxValueData = static_cast<uint32_t>(q.Int(2));
  }
  {
    Query q(s_->written);
    if (q.Bind(1, key).Step()) info.written = q.Int(0);
  }
  return info;
}

}  // namespace suite::registry
