// query, add and delete.  Output follows reg.exe: the key's path, then one
// line per value ("    NAME    TYPE    DATA"), a blank line, then the paths
// of its subkeys (or, with /s, each subkey's own listing).
#include "commands.h"

#include <string>
#include <vector>

#include "key_path.h"
#include "shlwapi.h"
#include "value_text.h"
#include "windows.h"

namespace regtool {
namespace {

std::string Describe(LONG rc) {
  std::string text;
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
      text = "not found";
      break;
    case ERROR_ACCESS_DENIED:
      text = "access denied";
      break;
    case ERROR_BAD_PATHNAME:
      text = "not a valid key path";
      break;
    case ERROR_KEY_DELETED:
      text = "the key was deleted meanwhile";
      break;
    case ERROR_BUSY:
      text = "the hive stayed busy";
      break;
    case ERROR_REGISTRY_IO_FAILED:
      text = "cannot read or write the hive";
      break;
    default:
      text = "failed";
  }
  return text + " (error " + std::to_string(rc) + ")";
}

int Fail(std::ostream& err, const std::string& what, LONG rc) {
  err << "suite-reg: " << what << ": " << Describe(rc) << "\n";
  return rc == ERROR_BAD_PATHNAME ? kExitUsage : kExitFailed;
}

std::optional<KeyPath> KeyOf(const Options& options, std::ostream& err) {
  std::optional<KeyPath> path = ParseKeyPath(options.key);
  if (!path) err << "suite-reg: \"" << options.key << "\" does not start with HKLM, HKCU, HKCR or HKU\n";
  return path;
}

std::string ShownName(const std::string& name) { return name.empty() ? "(Default)" : name; }

void PrintValue(std::ostream& out, const std::string& name, DWORD type, std::span<const uint8_t> data) {
  out << "    " << ShownName(name) << "    " << TypeName(type) << "    " << FormatData(type, data) << "\n";
}

// Lists one key (and, when `recursive`, every key below it).
LONG PrintKey(HKEY key, const std::string& path, bool recursive, std::ostream& out) {
  out << path << "\n";
  DWORD maxName = 0, maxData = 0, maxSubKey = 0;
  if (const LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxSubKey, nullptr, nullptr, &maxName,
                                       &maxData, nullptr, nullptr))
    return rc;
  std::vector<char> name(maxName + 1);
  std::vector<uint8_t> data(maxData);
  for (DWORD i = 0;;) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG rc = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {  // grown by another writer meanwhile
      name.resize(name.size() * 2 + 64);
      data.resize(std::max<size_t>(dataSize, data.size() * 2 + 64));
      continue;
    }
    if (rc) return rc;
    PrintValue(out, std::string(name.data(), nameSize), type, std::span<const uint8_t>(data.data(), dataSize));
    ++i;
  }
  out << "\n";
  std::vector<std::string> subKeys;
  std::vector<char> subKey(maxSubKey + 1);
  for (DWORD i = 0;;) {
    DWORD size = static_cast<DWORD>(subKey.size());
    const LONG rc = RegEnumKeyExA(key, i, subKey.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {
      subKey.resize(subKey.size() * 2 + 64);
      continue;
    }
    if (rc) return rc;
    subKeys.emplace_back(subKey.data(), size);
    ++i;
  }
  for (const std::string& child : subKeys) {
    const std::string childPath = path + "\\" + child;
    if (!recursive) {
      out << childPath << "\n";
      continue;
    }
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;  // deleted meanwhile
    const LONG rc = PrintKey(sub, childPath, true, out);
    RegCloseKey(sub);
    if (rc) return rc;
  }
  return ERROR_SUCCESS;
}

}  // namespace

int RunQuery(const Options& options, std::ostream& out, std::ostream& err) {
  const std::optional<KeyPath> path = KeyOf(options, err);
  if (!path) return kExitUsage;
  HKEY key = nullptr;
  if (const LONG rc = RegOpenKeyExA(path->root, path->subKey.c_str(), 0, KEY_READ, &key))
    return Fail(err, path->Text(), rc);
  LONG rc = ERROR_SUCCESS;
  if (options.value) {
    DWORD type = 0, size = 0;
    std::vector<uint8_t> data;
    rc = RegQueryValueExA(key, options.value->c_str(), nullptr, &type, nullptr, &size);
    while (rc == ERROR_SUCCESS) {
      data.resize(size);
      rc = RegQueryValueExA(key, options.value->c_str(), nullptr, &type, data.data(), &size);
      if (rc != ERROR_MORE_DATA) break;  // grown meanwhile: again with the new size
      rc = ERROR_SUCCESS;
    }
    if (rc == ERROR_SUCCESS) {
      out << path->Text() << "\n";
      PrintValue(out, *options.value, type, std::span<const uint8_t>(data.data(), size));
      out << "\n";
    } else {
      RegCloseKey(key);
      return Fail(err, path->Text() + " value " + ShownName(*options.value), rc);
    }
  } else {
    rc = PrintKey(key, path->Text(), options.recursive, out);
  }
  RegCloseKey(key);
  return rc ? Fail(err, path->Text(), rc) : kExitOk;
}

int RunAdd(const Options& options, std::ostream& err) {
  const std::optional<KeyPath> path = KeyOf(options, err);
  if (!path) return kExitUsage;
  std::vector<uint8_t> data;
  DWORD type = REG_SZ;
  if (options.value) {
    if (options.type) {
      const std::optional<uint32_t> parsed = ParseTypeName(*options.type);
      if (!parsed) {
        err << "suite-reg: unknown type \"" << *options.type
            << "\" (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY)\n";
        return kExitUsage;
      }
      type = *parsed;
    }
    if (type == REG_DWORD && !options.data) {
      err << "suite-reg: REG_DWORD needs /d NUMBER\n";
      return kExitUsage;
    }
    std::string error;
    std::optional<std::vector<uint8_t>> bytes = ParseData(type, options.data.value_or(""), error);
    if (!bytes) {
      err << "suite-reg: " << error << "\n";
      return kExitUsage;
    }
    data = std::move(*bytes);
  }
  HKEY key = nullptr;
  if (const LONG rc = RegCreateKeyExA(path->root, path->subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                      nullptr, &key, nullptr))
    return Fail(err, path->Text(), rc);
  LONG rc = ERROR_SUCCESS;
  if (options.value)
    rc = RegSetValueExA(key, options.value->c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return rc ? Fail(err, path->Text() + " value " + ShownName(*options.value), rc) : kExitOk;
}

int RunDelete(const Options& options, std::ostream& err) {
  const std::optional<KeyPath> path = KeyOf(options, err);
  if (!path) return kExitUsage;
  if (options.value) {
    HKEY key = nullptr;
    if (const LONG rc = RegOpenKeyExA(path->root, path->subKey.c_str(), 0, KEY_SET_VALUE, &key))
      return Fail(err, path->Text(), rc);
    const LONG rc = RegDeleteValueA(key, options.value->c_str());
    RegCloseKey(key);
    return rc ? Fail(err, path->Text() + " value " + ShownName(*options.value), rc) : kExitOk;
  }
  if (path->subKey.empty()) {
    err << "suite-reg: " << path->rootName << " is a root key and cannot be deleted\n";
    return kExitFailed;
  }
  const LONG rc = SHDeleteKeyA(path->root, path->subKey.c_str());
  return rc ? Fail(err, path->Text(), rc) : kExitOk;
}

}  // namespace regtool
