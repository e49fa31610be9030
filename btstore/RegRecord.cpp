// The record base: opening, creating and numbering keys, and reading and
// writing single values defensively.
#include "RegRecord.h"

#include <cstdio>

namespace btstore {
namespace {
// No value of the store comes near this; a larger one is not ours to read.
constexpr DWORD kLargestValue = 4096;
constexpr int kNumberedSubkeys = 31;
}  // namespace

CRegRecord::CRegRecord(std::string parent, std::string subkey, HKEY root)
    : parent_(std::move(parent)), subkey_(std::move(subkey)), root_(root) {}

LONG CRegRecord::Read() {
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExA(root_, Path().c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc;
  ReadValues(key);
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

LONG CRegRecord::WriteAs(const std::string& subkey) {
  HKEY key = nullptr;
  const LONG rc = RegCreateKeyExA(root_, (parent_ + "\\" + subkey).c_str(), 0, nullptr, 0, KEY_WRITE | KEY_READ,
                                  nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  WriteValues(key);
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

LONG CRegRecord::Write() {
  if (subkey_.empty()) AllocateNumberedSubkey();
  if (subkey_.empty()) return ERROR_NO_MORE_ITEMS;
  return WriteAs(subkey_);
}

void CRegRecord::AllocateNumberedSubkey() {
  HKEY parent = nullptr;
  if (RegCreateKeyExA(root_, parent_.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr, &parent, nullptr) !=
      ERROR_SUCCESS)
    return;
  for (int i = 1; i <= kNumberedSubkeys; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%4.4d", i);
    HKEY child = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(parent, name, 0, nullptr, 0, KEY_WRITE, nullptr, &child, &disposition) != ERROR_SUCCESS)
      continue;
    RegCloseKey(child);
    if (disposition == REG_CREATED_NEW_KEY) {
      subkey_ = name;
      break;
    }
  }
  RegCloseKey(parent);
}

std::optional<RawValue> QueryValue(HKEY key, const char* name) {
  RawValue value;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS || size > kLargestValue)
    return std::nullopt;
  value.data.resize(size);
  // Another process may change the value between the two calls: the second
  // one is bounded by the buffer and its size is taken as it reports it.
  if (RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  value.data.resize(size);
  return value;
}

void ReadDwordValue(HKEY key, const char* name, uint32_t& field) {
  if (auto raw = QueryValue(key, name))
    if (auto value = ReadDword(raw->type, raw->bytes())) field = *value;
}

void ReadTextValue(HKEY key, const char* name, std::string& field, size_t capacity, DWORD type) {
  if (auto raw = QueryValue(key, name))
    if (auto value = ReadText(raw->type, raw->bytes(), type, capacity)) field = std::move(*value);
}

LONG WriteDwordValue(HKEY key, const char* name, uint32_t value) {
  const auto bytes = EncodeDword(value);
  return RegSetValueExA(key, name, 0, REG_DWORD, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LONG WriteTextValue(HKEY key, const char* name, const std::string& text, DWORD type) {
  const auto bytes = EncodeText(text);
  return RegSetValueExA(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LONG WriteBinaryValue(HKEY key, const char* name, std::span<const uint8_t> bytes) {
  return RegSetValueExA(key, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace btstore
