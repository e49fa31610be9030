// CRegRecord: one record of the store, kept in the values of one registry
// key "<parent>\<subkey>" under a root.  Subclasses read and write their
// own values; the base opens and creates the key.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store_values.h"
#include "windows.h"

namespace btstore {

class CRegRecord {
 public:
  CRegRecord(std::string parent, std::string subkey, HKEY root = HKEY_CURRENT_USER);
  virtual ~CRegRecord() = default;

  // Opens the key for reading and reads the values; returns the open result
  // (a value that is missing or malformed leaves its field as it was).
  virtual LONG Read();
  // Creates "<parent>\<subkey>" and writes the values there.
  virtual LONG WriteAs(const std::string& subkey);
  // Writes under the record's subkey; an empty one is first numbered.
  virtual LONG Write();
  virtual void ReadValues(HKEY key) = 0;
  virtual void WriteValues(HKEY key) = 0;
  virtual void SetRoot(HKEY root) { root_ = root; }

  const std::string& Parent() const { return parent_; }
  const std::string& Subkey() const { return subkey_; }
  void SetSubkey(std::string subkey) { subkey_ = std::move(subkey); }
  void SetParent(std::string parent) { parent_ = std::move(parent); }
  HKEY Root() const { return root_; }
  std::string Path() const { return parent_ + "\\" + subkey_; }

 protected:
  CRegRecord(const CRegRecord&) = default;
  CRegRecord& operator=(const CRegRecord&) = default;

  // Takes the first of "0001" ... "0031" under the parent that is new.
  void AllocateNumberedSubkey();

  std::string parent_;
  std::string subkey_;
  HKEY root_;
};

// One value as the registry holds it; nothing when it is missing or larger
// than any value of the store.
struct RawValue {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  std::span<const uint8_t> bytes() const { return data; }
};
std::optional<RawValue> QueryValue(HKEY key, const char* name);

// Value readers over an open key: each sets `field` only from a value of the
// right type and size.
void ReadDwordValue(HKEY key, const char* name, uint32_t& field);
void ReadTextValue(HKEY key, const char* name, std::string& field, size_t capacity = btconfig::kTextSize,
                   DWORD type = REG_SZ);
template <size_t N>
void ReadBinaryValue(HKEY key, const char* name, std::array<uint8_t, N>& field) {
  if (auto raw = QueryValue(key, name))
    if (auto value = ReadFixedBinary<N>(raw->type, raw->bytes())) field = *value;
}

// Value writers.
LONG WriteDwordValue(HKEY key, const char* name, uint32_t value);
LONG WriteTextValue(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ);
LONG WriteBinaryValue(HKEY key, const char* name, std::span<const uint8_t> bytes);

}  // namespace btstore
