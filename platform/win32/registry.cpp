// The Reg* functions: key handles and their access rights, and the Windows
// rules for arguments, buffer sizes and result codes, over the hive.  One
// lock serialises the process's calls; each call is one transaction of the
// hive, so other processes see it whole or not at all.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "hive.h"
#include "registry_names.h"
#include "shlwapi.h"
#include "suite/trace.h"
#include "winreg.h"

namespace suite::registry {
namespace {

// Opened keys get handle values of their own range, so that a kernel
// handle passed by mistake is refused.  A value holds the slot and the
// slot's generation, which moves on each close: a key handle kept after its
// close names nothing, even once its slot holds another key.
constexpr uintptr_t kKeyHandleBase = 0x10000000;
constexpr unsigned kSlotBits = 18;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
constexpr uintptr_t kGenerationMask = 0xFF;
constexpr REGSAM kFullAccess = KEY_ALL_ACCESS;

struct OpenKey {
  KeyId id;
  REGSAM access;
};

// A key's subkeys or values as row ids in enumeration order, kept per
// handle between calls: walking the indexes one after another then costs
// one lookup per call, not a walk past every earlier entry.  The list is
// made again when the hive says the key's lists may have changed.
struct EnumList {
  KeyId key = kNoKey;
  uint64_t stamp = 0;
  std::vector<int64_t> ids;
};

struct Cursors {
  std::optional<EnumList> children, values;
};

struct Registry {
  std::mutex lock;
  std::unique_ptr<Hive> hive;
  pid_t owner = 0;  // the process that opened the hive
  std::vector<std::optional<OpenKey>> slots;
  std::vector<uintptr_t> generations;  // one per slot
  std::vector<size_t> free;
  std::unordered_map<HKEY, Cursors> cursors;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Opens the hive on first use, and again in a child after fork: SQLite
// connections must not cross a fork.
Hive& HiveOf(Registry& r) {
  if (r.hive && r.owner != getpid()) {
    r.hive->Abandon();
    r.hive.reset();
    r.cursors.clear();
  }
  if (!r.hive) {
    r.hive = std::make_unique<Hive>(Hive::PathFromEnvironment());
    r.owner = getpid();
  }
  return *r.hive;
}

LONG Failed(const HiveError& e) {
  trace::Write("registry", std::string("hive: ") + e.what());
  switch (e.code() & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_OUTOFMEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// Runs `body(registry, hive)` under the lock, turning hive failures into
// result codes.
template <typename Body>
LONG Call(Body&& body) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  try {
    return body(r, HiveOf(r));
  } catch (const HiveError& e) {
    return Failed(e);
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

REGSAM Normalise(REGSAM desired) {
  if (desired & MAXIMUM_ALLOWED) return kFullAccess;
  return desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

HKEY NewHandle(Registry& r, KeyId id, REGSAM access) {
  size_t slot;
  if (!r.free.empty()) {
    slot = r.free.back();
    r.free.pop_back();
    r.slots[slot] = OpenKey{id, access};
  } else {
    if (r.slots.size() > kSlotMask) throw std::bad_alloc();
    slot = r.slots.size();
    r.slots.push_back(OpenKey{id, access});
    r.generations.push_back(0);
  }
  return reinterpret_cast<HKEY>(kKeyHandleBase + ((r.generations[slot] << kSlotBits | slot) << 2));
}

std::optional<OpenKey>* SlotOf(Registry& r, HKEY key) {
  const auto value = reinterpret_cast<uintptr_t>(key);
  if (value < kKeyHandleBase || value % 4 != 0) return nullptr;
  const uintptr_t code = (value - kKeyHandleBase) >> 2;
  const size_t slot = code & kSlotMask;
  if (code >> kSlotBits > kGenerationMask || slot >= r.slots.size() || !r.slots[slot] ||
      r.generations[slot] != code >> kSlotBits)
    return nullptr;
  return &r.slots[slot];
}

bool IsPredefined(HKEY key) {
  return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_USERS || key == HKEY_CLASSES_ROOT;
}

// Finds the key at `names` below `from`; with `create`, makes the missing
// ones.  `created` tells whether the last one was made.
std::optional<KeyId> Walk(Hive& hive, KeyId from, std::span<const std::string_view> names, bool create,
                          bool* created = nullptr) {
  if (created) *created = false;
  KeyId id = from;
  for (const std::string_view name : names) {
    if (id == kNoKey) return std::nullopt;
    if (std::optional<KeyId> child = hive.FindChild(id, name)) {
      id = *child;
      if (created) *created = false;
    } else if (create) {
      id = hive.AddChild(id, name);
      if (created) *created = true;
    } else {
      return std::nullopt;
    }
  }
  return id;
}

constexpr std::string_view kClassesPath[] = {"SOFTWARE", "Classes"};

// The key a handle names, with the rights it grants.
struct Target {
  KeyId id = kNoKey;
  REGSAM access = 0;
  bool predefined = false;
};

// Lock held, inside a transaction (a write one when `create`).  The
// classes root, made with the hive, is made again when a write needs it
// after someone deleted it.
LONG Resolve(Registry& r, Hive& hive, HKEY key, bool create, Target& out) {
  out = Target{kNoKey, kFullAccess, true};
  if (key == HKEY_LOCAL_MACHINE) {
    out.id = kLocalMachineKey;
  } else if (key == HKEY_CURRENT_USER) {
    out.id = kCurrentUserKey;
  } else if (key == HKEY_USERS) {
    out.id = kUsersKey;
  } else if (key == HKEY_CLASSES_ROOT) {
    out.id = Walk(hive, kLocalMachineKey, kClassesPath, create).value_or(kNoKey);
  } else {
    std::optional<OpenKey>* slot = SlotOf(r, key);
    if (!slot) return ERROR_INVALID_HANDLE;
    out = Target{(*slot)->id, (*slot)->access, false};
    if (!hive.Exists(out.id)) return ERROR_KEY_DELETED;
  }
  return ERROR_SUCCESS;
}

bool Allows(const Target& t, REGSAM needed) { return (t.access & needed) == needed; }

// Lock held, inside a transaction.  The row id at `index` of the key's
// subkeys or values, through the handle's cursor.
std::optional<int64_t> EnumId(Registry& r, Hive& hive, HKEY handle, KeyId key, uint32_t index, bool children) {
  std::optional<EnumList>& list = children ? r.cursors[handle].children : r.cursors[handle].values;
  const uint64_t stamp = hive.ListStamp(key);
  if (!list || list->key != key || list->stamp != stamp)
    list = EnumList{key, stamp, children ? hive.ChildIds(key) : hive.ValueIds(key)};
  if (index >= list->ids.size()) return std::nullopt;
  return list->ids[index];
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Hands value data to a caller's buffer as RegQueryValueExA does.
LONG FillData(DWORD type, std::span<const uint8_t> bytes, LPDWORD typeOut, LPBYTE data, LPDWORD size) {
  if (typeOut) *typeOut = type;
  if (!size) return ERROR_SUCCESS;
  const auto needed = static_cast<DWORD>(bytes.size());
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(bytes.begin(), bytes.end(), data);
  // Text stored without its NUL reads back terminated when there is room.
  if (IsString(type) && needed < *size && (bytes.empty() || bytes.back() != 0)) data[needed] = 0;
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name into a buffer of `*size` characters; ERROR_MORE_DATA when
// it and its NUL do not fit.
LONG FillName(std::string_view name, LPSTR buffer, LPDWORD size) {
  if (name.size() >= *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

void FillFileTime(int64_t written, PFILETIME out) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(written));
  out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(written) >> 32);
}

std::string_view NameOf(LPCSTR name) { return name ? std::string_view(name) : std::string_view(); }

// Opens `subKey` below `key`, creating it when `create`.
LONG OpenOrCreate(HKEY key, LPCSTR subKey, REGSAM desired, bool create, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string_view> names;
  if (!SplitKeyPath(NameOf(subKey), names)) return ERROR_BAD_PATHNAME;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, create);
    Target parent;
    if (const LONG rc = Resolve(r, hive, key, create, parent)) return rc;
    std::optional<KeyId> id = Walk(hive, parent.id, names, false);
    bool created = false;
    if (!id) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      if (!Allows(parent, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      id = Walk(hive, parent.id, names, true, &created);
    }
    if (*id == kNoKey) return ERROR_FILE_NOT_FOUND;
    tx.Commit();
    *result = NewHandle(r, *id, Normalise(desired));
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

// The legacy calls hand back the same handle for an empty subkey.
bool SameHandle(HKEY key, LPCSTR subKey, PHKEY result, LONG& rc) {
  if (subKey && *subKey) return false;
  if (!result) {
    rc = ERROR_INVALID_PARAMETER;
    return true;
  }
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!IsPredefined(key) && !SlotOf(r, key)) {
    rc = ERROR_INVALID_HANDLE;
    return true;
  }
  *result = key;
  rc = ERROR_SUCCESS;
  return true;
}

// Deletes the key at `subKey` with everything below it, or, for a null
// subkey, what lies below `key`.
LONG DeleteTree(HKEY key, LPCSTR subKey) {
  std::vector<std::string_view> names;
  if (!SplitKeyPath(NameOf(subKey), names)) return ERROR_BAD_PATHNAME;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, true);
    Target parent;
    if (const LONG rc = Resolve(r, hive, key, false, parent)) return rc;
    const std::optional<KeyId> id = Walk(hive, parent.id, names, false);
    if (!id || *id == kNoKey) return ERROR_FILE_NOT_FOUND;
    if (!subKey) {
      hive.DeleteContents(*id);
    } else {
      if (*id <= kUsersKey || (parent.predefined && names.empty())) return ERROR_ACCESS_DENIED;
      hive.Delete(*id);
    }
    tx.Commit();
    return ERROR_SUCCESS;
  });
}

}  // namespace
}  // namespace suite::registry

using namespace suite::registry;

extern "C" {

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM desired,
                               LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(key, subKey, desired, true, result, disposition);
}

LSTATUS WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  LONG rc;
  if (SameHandle(key, subKey, result, rc)) return rc;
  return OpenOrCreate(key, subKey, MAXIMUM_ALLOWED, true, result, nullptr);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  return OpenOrCreate(key, subKey, desired, false, result, nullptr);
}

LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  LONG rc;
  if (SameHandle(key, subKey, result, rc)) return rc;
  return OpenOrCreate(key, subKey, MAXIMUM_ALLOWED, false, result, nullptr);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::optional<OpenKey>* slot = SlotOf(r, key);
  if (!slot) return ERROR_INVALID_HANDLE;
  slot->reset();
  const auto index = static_cast<size_t>(slot - r.slots.data());
  r.generations[index] = (r.generations[index] + 1) & kGenerationMask;
  r.free.push_back(index);
  r.cursors.erase(key);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, false);
    Target target;
    if (const LONG rc = Resolve(r, hive, key, false, target)) return rc;
    if (!Allows(target, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    uint32_t stored = 0;
    thread_local std::vector<uint8_t> bytes;
    if (!hive.GetValue(target.id, NameOf(valueName), stored, bytes)) return ERROR_FILE_NOT_FOUND;
    return FillData(stored, bytes, type, data, size);
  });
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_NOACCESS;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, true);
    Target target;
    if (const LONG rc = Resolve(r, hive, key, true, target)) return rc;
    if (!Allows(target, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    hive.SetValue(target.id, NameOf(valueName), type, std::span<const uint8_t>(data, data ? size : 0));
    tx.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, true);
    Target target;
    if (const LONG rc = Resolve(r, hive, key, false, target)) return rc;
    if (!Allows(target, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!hive.DeleteValue(target.id, NameOf(valueName))) return ERROR_FILE_NOT_FOUND;
    tx.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::string_view> names;
  if (!SplitKeyPath(subKey, names)) return ERROR_BAD_PATHNAME;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, true);
    Target parent;
    if (const LONG rc = Resolve(r, hive, key, false, parent)) return rc;
    const std::optional<KeyId> id = Walk(hive, parent.id, names, false);
    if (!id || *id == kNoKey) return ERROR_FILE_NOT_FOUND;
    if (*id <= kUsersKey || (parent.predefined && names.empty())) return ERROR_ACCESS_DENIED;
    if (hive.HasChildren(*id)) return ERROR_ACCESS_DENIED;
    hive.Delete(*id);
    tx.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteTreeA(HKEY key, LPCSTR subKey) { return DeleteTree(key, subKey); }

LSTATUS WINAPI SHDeleteKeyA(HKEY key, LPCSTR subKey) { return DeleteTree(key, subKey ? subKey : ""); }

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                             LPDWORD classSize, PFILETIME lastWriteTime) {
  if (!name || !nameSize || reserved) return ERROR_INVALID_PARAMETER;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, false);
    Target target;
    if (const LONG rc = Resolve(r, hive, key, false, target)) return rc;
    if (!Allows(target, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    const std::optional<int64_t> id = EnumId(r, hive, key, target.id, index, true);
    const auto child = id ? hive.ChildById(*id) : std::nullopt;
    if (!child) return ERROR_NO_MORE_ITEMS;
    if (keyClass && classSize && *classSize == 0) return ERROR_MORE_DATA;
    if (const LONG rc = FillName(child->first, name, nameSize)) return rc;
    if (keyClass && classSize) {
      keyClass[0] = 0;
      *classSize = 0;
    }
    FillFileTime(child->second, lastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (!valueName || !valueNameSize || reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, false);
    Target target;
    if (const LONG rc = Resolve(r, hive, key, false, target)) return rc;
    if (!Allows(target, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    thread_local ValueRecord value;
    const std::optional<int64_t> id = EnumId(r, hive, key, target.id, index, false);
    if (!id || !hive.ValueById(*id, value)) return ERROR_NO_MORE_ITEMS;
    if (const LONG rc = FillName(value.name, valueName, valueNameSize)) return rc;
    return FillData(value.type, value.data, type, data, dataSize);
  });
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                                PFILETIME lastWriteTime) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  return Call([&](Registry& r, Hive& hive) -> LONG {
    Hive::Transaction tx(hive, false);
    Target target;
    if (const LONG rc = Resolve(r, hive, key, false, target)) return rc;
    if (!Allows(target, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (keyClass && classSize && *classSize == 0) return ERROR_MORE_DATA;
    const KeyInfo info = hive.Info(target.id);
    if (keyClass && classSize) keyClass[0] = 0;
    if (classSize) *classSize = 0;
    if (subKeys) *subKeys = info.subKeys;
    if (maxSubKeyLength) *maxSubKeyLength = info.maxSubKeyName;
    if (maxClassLength) *maxClassLength = 0;
    if (values) *values = info.values;
    if (maxValueNameLength) *maxValueNameLength = info.maxValueName;
    if (maxValueLength) *maxValueLength = info.maxValueData;
    if (securityDescriptorSize) *securityDescriptorSize = 0;
    FillFileTime(info.written, lastWriteTime);
    return ERROR_SUCCESS;
  });
}

}  // extern "C"
