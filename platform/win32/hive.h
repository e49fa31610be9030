// The hive: the registry's keys and values in one SQLite file that several
// processes share.  A key is a row with its parent, its name as created and
// the folded name it is found by; a value belongs to one key.  Deleting a
// key deletes what lies below it.  Key ids are never reused, so a handle to
// a deleted key cannot come to name another one.
//
// The caller serialises its use of one Hive (the registry lock) and runs
// every call inside a Transaction: writers take the write lock at once
// (BEGIN IMMEDIATE) and wait for it under a busy time-out, so concurrent
// writers in other processes queue instead of failing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hive_statement.h"

namespace suite::registry {

using KeyId = int64_t;

// The roots, created with the hive, together with the machine's
// SOFTWARE\Classes that HKEY_CLASSES_ROOT stands for.
constexpr KeyId kLocalMachineKey = 1;
constexpr KeyId kCurrentUserKey = 2;
constexpr KeyId kUsersKey = 3;
// Stands for a key that does not exist (no subkeys, no values).
constexpr KeyId kNoKey = -1;

// Layout version kept in the file's user_version.
constexpr int kHiveFormat = 1;
// How long a writer waits for another process's write to finish.
constexpr int kBusyTimeoutMs = 10000;
// A key's last write time is kept to this many FILETIME units (10 ms): a
// write within that time of the stored one leaves the key row alone.
constexpr int64_t kWriteTimeResolution = 100000;
// Pause between attempts to switch a new hive to write-ahead logging.
constexpr int kJournalRetryMs = 2;

struct KeyInfo {
  uint32_t subKeys = 0;
  uint32_t maxSubKeyName = 0;  // bytes, without NUL
  uint32_t values = 0;
  uint32_t maxValueName = 0;
  uint32_t maxValueData = 0;
  int64_t written = 0;  // FILETIME units
};

struct ValueRecord {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

class Hive {
 public:
  // Opens the file, creating it (readable by its owner only) and its
  // schema when missing.  Throws HiveError.
  explicit Hive(const std::string& path);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  // The hive file named by the environment: $SUITE_HIVE, else
  // $XDG_DATA_HOME/bluetooth-suite/registry.db, else the same under
  // ~/.local/share.
  static std::string PathFromEnvironment();

  // In a child after fork: forgets the connection without closing it.
  void Abandon();

  class Transaction {
   public:
    Transaction(Hive& hive, bool write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    Hive& hive_;
    bool open_ = false;
  };

  bool Exists(KeyId key);
  std::optional<KeyId> FindChild(KeyId parent, std::string_view name);
  // Adds a subkey that FindChild did not find; touches the parent.
  KeyId AddChild(KeyId parent, std::string_view name);
  bool HasChildren(KeyId key);
  // The row ids of the subkeys in name order, and one subkey (its name and
  // last write time) by its id.
  std::vector<int64_t> ChildIds(KeyId parent);
  std::optional<std::pair<std::string, int64_t>> ChildById(int64_t id);
  std::optional<KeyId> ParentOf(KeyId key);
  // Deletes the key with everything below it; touches its parent.
  void Delete(KeyId key);
  // Deletes the values and subkeys of the key, keeping the key.
  void DeleteContents(KeyId key);

  // The data of a value; false when there is none.
  bool GetValue(KeyId key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data);
  // Sets a value, keeping its place (and its name's case) when it exists.
  void SetValue(KeyId key, std::string_view name, uint32_t type, std::span<const uint8_t> data);
  bool DeleteValue(KeyId key, std::string_view name);
  // The row ids of the values in the order they were first set, and one
  // value by its id.
  std::vector<int64_t> ValueIds(KeyId key);
  bool ValueById(int64_t id, ValueRecord& out);
  // Read inside a transaction: changes whenever the key's list of values or
  // of subkeys may have changed, through this connection or another
  // process's, since a call that returned the same stamp.
  uint64_t ListStamp(KeyId key);
  KeyInfo Info(KeyId key);

 private:
  struct Statements;
  struct CloseDb {
    void operator()(sqlite3* db) const;
  };

  void CreateSchema();
  void Touch(KeyId key);

  std::unique_ptr<sqlite3, CloseDb> db_;
  std::unique_ptr<Statements> s_;
  void ListChanged(KeyId key) { ++listChanges_[key]; }

  // Changes this connection made to the lists of each key, and to whole
  // subtrees.
  std::unordered_map<KeyId, uint32_t> listChanges_;
  uint32_t treeChanges_ = 0;
};

}  // namespace suite::registry
