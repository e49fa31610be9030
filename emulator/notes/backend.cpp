// Documents and items in SQLite; view selections as SQL conditions.
#include "backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <strings.h>

#include "timezoneapi.h"

namespace notesemu {

bool CaseLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

// Which documents each view shows.  A view not listed does not exist.
struct ViewDef {
  Database db;
  const char* name;
  const char* where;
};
const ViewDef kViews[] = {
    {Database::AddressBook, "Contacts", "(type = 'Person' OR form = 'Person')"},
    {Database::Mail, "($Calendar)", "(form = 'Appointment' OR instr(folders, '|($Calendar)|') > 0)"},
    {Database::Mail, "($ToDo)", "form = 'Task'"},
    {Database::Mail, "($Inbox)", "instr(folders, '|($Inbox)|') > 0"},
    {Database::Mail, "($Trash)", "instr(folders, '|($Trash)|') > 0"},
    {Database::Mail, "($Sent)",
     "form IN ('Memo', 'Reply') AND instr(exclude, 'S') = 0 AND instr(folders, '|($Inbox)|') = 0"},
    {Database::MailBox, "Mail", "1"},
};

const char* Where(Database db, const std::string& view) {
  for (const ViewDef& v : kViews)
    if (v.db == db && strcasecmp(v.name, view.c_str()) == 0) return v.where;
  return nullptr;
}

struct Statement {
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("notes data: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement& Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, int64_t n) {
    sqlite3_bind_int64(stmt, i, n);
    return *this;
  }
  Statement& Bind(int i, double d) {
    sqlite3_bind_double(stmt, i, d);
    return *this;
  }
  bool Step() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("notes data: ") + sqlite3_errmsg(sqlite3_db_handle(stmt)));
  }
  std::string Text(int col) {
    const auto* p = sqlite3_column_text(stmt, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt, col)))
             : std::string();
  }
  sqlite3_stmt* stmt = nullptr;
};

std::string FirstText(const DocumentData& doc, const char* name) {
  const auto it = doc.items.find(name);
  if (it == doc.items.end() || it->second.texts.empty()) return {};
  return it->second.texts[0];
}

std::string AllTexts(const DocumentData& doc, const char* name) {
  const auto it = doc.items.find(name);
  std::string out;
  if (it != doc.items.end())
    for (const std::string& t : it->second.texts) out += t;
  return out;
}

}  // namespace

bool Backend::ViewExists(Database db, const std::string& view) { return Where(db, view) != nullptr; }

std::shared_ptr<Backend> Backend::Open(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open the Notes data file " + path + ": " + message);
  }
  sqlite3_busy_timeout(db, 10000);
  std::shared_ptr<Backend> backend(new Backend(db));
  backend->Exec(
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"  // a commit is on the disk when it returns
      "CREATE TABLE IF NOT EXISTS documents(unid TEXT PRIMARY KEY, db INTEGER, seq INTEGER, modified REAL,"
      " form TEXT, type TEXT, exclude TEXT, folders TEXT);"
      "CREATE INDEX IF NOT EXISTS documents_order ON documents(db, seq);"
      "CREATE TABLE IF NOT EXISTS items(unid TEXT, name TEXT COLLATE NOCASE, idx INTEGER, kind INTEGER,"
      " text TEXT, num REAL);"
      "CREATE INDEX IF NOT EXISTS items_by_document ON items(unid);");
  return backend;
}

Backend::~Backend() { sqlite3_close(db_); }

void Backend::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("notes data: " + message);
  }
}

std::string Backend::NewUnid() {
  static std::mutex lock;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard guard(lock);
  char text[33];
  std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  return text;
}

std::optional<DocumentData> Backend::Load(const std::string& unid) {
  std::lock_guard guard(lock_);
  Statement doc(db_, "SELECT db, seq, modified, folders FROM documents WHERE unid = ?");
  doc.Bind(1, unid);
  if (!doc.Step()) return std::nullopt;
  DocumentData data;
  data.unid = unid;
  data.db = sqlite3_column_int(doc.stmt, 0);
  data.seq = sqlite3_column_int64(doc.stmt, 1);
  data.modified = sqlite3_column_double(doc.stmt, 2);
  data.folders = doc.Text(3);
  Statement items(db_, "SELECT name, kind, text, num FROM items WHERE unid = ? ORDER BY name, idx");
  items.Bind(1, unid);
  while (items.Step()) {
    Value& v = data.items[items.Text(0)];
    v.kind = static_cast<Value::Kind>(sqlite3_column_int(items.stmt, 1));
    if (v.kind == Value::Kind::Number || v.kind == Value::Kind::Date) {
      if (sqlite3_column_type(items.stmt, 3) != SQLITE_NULL) v.numbers.push_back(sqlite3_column_double(items.stmt, 3));
    } else {
      v.texts.push_back(items.Text(2));
    }
  }
  return data;
}

void Backend::Save(DocumentData& doc) {
  std::lock_guard guard(lock_);
  Exec("BEGIN IMMEDIATE");
  try {
    if (doc.seq == 0) {
      Statement next(db_, "SELECT COALESCE(MAX(seq), 0) + 1 FROM documents");
      next.Step();
      doc.seq = sqlite3_column_int64(next.stmt, 0);
    }
    // Last-modified times move forward on every save, even within one
    // hundredth of a second.
    // Counted in whole hundredths, so that no excess floating-point
    // precision can make an advance vanish.
    constexpr double kCentisPerDay = 8'640'000.0;
    const long long now = std::llround(NowOleDate() * kCentisPerDay);
    const long long before = std::llround(doc.modified * kCentisPerDay);
    doc.modified = static_cast<double>(std::max(now, before + 1)) / kCentisPerDay;
    Statement put(db_,
                  "INSERT OR REPLACE INTO documents(unid, db, seq, modified, form, type, exclude, folders)"
                  " VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    put.Bind(1, doc.unid)
        .Bind(2, static_cast<int64_t>(doc.db))
        .Bind(3, doc.seq)
        .Bind(4, doc.modified)
        .Bind(5, FirstText(doc, "Form"))
        .Bind(6, FirstText(doc, "Type"))
        .Bind(7, AllTexts(doc, "ExcludeFromView"))
        .Bind(8, doc.folders);
    put.Step();
    Statement clear(db_, "DELETE FROM items WHERE unid = ?");
    clear.Bind(1, doc.unid);
    clear.Step();
    Statement item(db_, "INSERT INTO items(unid, name, idx, kind, text, num) VALUES(?, ?, ?, ?, ?, ?)");
    for (const auto& [name, value] : doc.items) {
      const bool numeric = value.kind == Value::Kind::Number || value.kind == Value::Kind::Date;
      const size_t count = numeric ? value.numbers.size() : value.texts.size();
      for (size_t i = 0; i < count || (i == 0 && count == 0); ++i) {
        sqlite3_reset(item.stmt);
        item.Bind(1, doc.unid).Bind(2, name).Bind(3, static_cast<int64_t>(i)).Bind(4, static_cast<int64_t>(value.kind));
        if (count == 0) {
          sqlite3_bind_null(item.stmt, 5);
          sqlite3_bind_null(item.stmt, 6);
        } else if (numeric) {
          sqlite3_bind_null(item.stmt, 5);
          item.Bind(6, value.numbers[i]);
        } else {
          item.Bind(5, value.texts[i]);
          sqlite3_bind_null(item.stmt, 6);
        }
        item.Step();
      }
    }
    Exec("COMMIT");
  } catch (...) {
    Exec("ROLLBACK");
    throw;
  }
}

bool Backend::Remove(const std::string& unid) {
  std::lock_guard guard(lock_);
  // One transaction: a crash leaves the document whole or gone.
  Exec("BEGIN IMMEDIATE");
  try {
    Statement del(db_, "DELETE FROM documents WHERE unid = ?");
    del.Bind(1, unid);
    del.Step();
    const bool removed = sqlite3_changes(db_) > 0;
    Statement items(db_, "DELETE FROM items WHERE unid = ?");
    items.Bind(1, unid);
    items.Step();
    Exec("COMMIT");
    return removed;
  } catch (...) {
    Exec("ROLLBACK");
    throw;
  }
}

void Backend::AddToFolder(DocumentData& doc, const std::string& folder) {
  const std::string mark = "|" + folder + "|";
  if (doc.folders.find(mark) != std::string::npos) return;
  doc.folders = doc.folders.empty() ? mark : doc.folders + folder + "|";
  std::lock_guard guard(lock_);
  Statement put(db_, "UPDATE documents SET folders = ? WHERE unid = ?");
  put.Bind(1, doc.folders).Bind(2, doc.unid);
  put.Step();
}

std::optional<Backend::Position> Backend::First(Database db, const std::string& view) {
  return Next(db, view, 0);
}

std::optional<Backend::Position> Backend::Next(Database db, const std::string& view, int64_t afterSeq) {
  const char* where = Where(db, view);
  if (!where) return std::nullopt;
  std::lock_guard guard(lock_);
  Statement s(db_, std::string("SELECT unid, seq FROM documents WHERE db = ? AND seq > ? AND ") + where +
                       " ORDER BY seq LIMIT 1");
  s.Bind(1, static_cast<int64_t>(db)).Bind(2, afterSeq);
  if (!s.Step()) return std::nullopt;
  return Position{s.Text(0), sqlite3_column_int64(s.stmt, 1)};
}

long Backend::Count(Database db, const std::string& view) {
  const char* where = Where(db, view);
  if (!where) return 0;
  std::lock_guard guard(lock_);
  Statement s(db_, std::string("SELECT COUNT(*) FROM documents WHERE db = ? AND ") + where);
  s.Bind(1, static_cast<int64_t>(db));
  s.Step();
  return static_cast<long>(sqlite3_column_int64(s.stmt, 0));
}

std::vector<std::string> Backend::List(Database db, const std::string& view) {
  std::vector<std::string> out;
  const char* where = Where(db, view);
  if (!where) return out;
  std::lock_guard guard(lock_);
  Statement s(db_, std::string("SELECT unid FROM documents WHERE db = ? AND ") + where + " ORDER BY seq");
  s.Bind(1, static_cast<int64_t>(db));
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

double NowOleDate() {
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime);
  constexpr int64_t kTicksPerCentisecond = 100'000;
  constexpr int64_t kDaysFrom1601To1899 = 109205;
  const int64_t centis = ticks / kTicksPerCentisecond - kDaysFrom1601To1899 * 8'640'000;
  return static_cast<double>(centis) / 8'640'000.0;
}

}  // namespace notesemu
