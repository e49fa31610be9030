// The device tree, stored in the registry as Windows stores it: one key per
// instance under Enum with the device's properties as values.  "Present"
// and "ParentId" are our own values: presence is the running state of a
// device node, and the parent link is how the tree hangs together.
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "device_nodes.h"
#include "winbase.h"

namespace suite::devices {
namespace {

constexpr const char* kClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class";

std::vector<std::string> Parts(const std::string& id) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = id.find('\\', start);
    parts.push_back(id.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

bool ValidId(const std::string& id) {
  auto parts = Parts(id);
  return parts.size() == 3 && std::none_of(parts.begin(), parts.end(), [](auto& p) { return p.empty(); });
}

std::vector<BYTE> MultiSz(const std::vector<std::string>& texts) {
  std::vector<BYTE> out;
  for (auto& t : texts) {
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

std::vector<std::string> FromMultiSz(const std::vector<BYTE>& bytes) {
  std::vector<std::string> out;
  std::string current;
  for (BYTE b : bytes) {
    if (b) {
      current += static_cast<char>(b);
    } else if (current.empty()) {
      break;
    } else {
      out.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

class Key {
 public:
  Key() = default;
  explicit Key(HKEY key) : key_(key) {}
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }
  HKEY* out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

bool ReadValue(HKEY key, const char* name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
  data->resize(size);
  return RegQueryValueExA(key, name, nullptr, type, data->data(), &size) == ERROR_SUCCESS;
}

std::string ReadText(HKEY key, const char* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadValue(key, name, &type, &data)) return "";
  std::string s(data.begin(), data.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

void WriteText(HKEY key, const char* name, const std::string& text) {
  if (text.empty()) {
    RegDeleteValueA(key, name);
    return;
  }
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

void WriteList(HKEY key, const char* name, const std::vector<std::string>& texts) {
  if (texts.empty()) {
    RegDeleteValueA(key, name);
    return;
  }
  const auto bytes = MultiSz(texts);
  RegSetValueExA(key, name, 0, REG_MULTI_SZ, bytes.data(), DWORD(bytes.size()));
}

std::optional<Device> Read(const std::string& id) {
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kEnumKey) + "\\" + id).c_str(), 0, KEY_READ, key.out()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  Device d;
  d.instanceId = id;
  d.description = ReadText(key.get(), "DeviceDesc");
  d.className = ReadText(key.get(), "Class");
  if (auto guid = ParseGuid(ReadText(key.get(), "ClassGUID"))) d.classGuid = *guid;
  d.service = ReadText(key.get(), "Service");
  d.driver = ReadText(key.get(), "Driver");
  d.manufacturer = ReadText(key.get(), "Mfg");
  d.friendlyName = ReadText(key.get(), "FriendlyName");
  d.parent = ReadText(key.get(), "ParentId");
  DWORD type = 0;
  std::vector<BYTE> data;
  if (ReadValue(key.get(), "HardwareID", &type, &data)) d.hardwareIds = FromMultiSz(data);
  if (ReadValue(key.get(), "CompatibleIDs", &type, &data)) d.compatibleIds = FromMultiSz(data);
  d.present = !ReadValue(key.get(), "Present", &type, &data) || data.size() < 4 || data[0] != 0;
  return d;
}

std::vector<std::string> SubKeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

}  // namespace

std::string GuidText(const GUID& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::optional<GUID> ParseGuid(const std::string& text) {
  GUID g{};
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  int used = 0;
  if (text.size() != 38 ||
      std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                  &b[4], &b[5], &b[6], &b[7], &used) != 11 ||
      used != 38)
    return std::nullopt;
  g.Data1 = d1;
  g.Data2 = static_cast<WORD>(d2);
  g.Data3 = static_cast<WORD>(d3);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(b[i]);
  return g;
}

bool Install(const Device& d) {
  if (!ValidId(d.instanceId)) return false;
  Key key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kEnumKey) + "\\" + d.instanceId).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != ERROR_SUCCESS)
    return false;
  WriteText(key.get(), "DeviceDesc", d.description);
  WriteText(key.get(), "Class", d.className);
  WriteText(key.get(), "ClassGUID", GuidText(d.classGuid));
  WriteText(key.get(), "Service", d.service);
  WriteText(key.get(), "Driver", d.driver);
  WriteText(key.get(), "Mfg", d.manufacturer);
  WriteText(key.get(), "FriendlyName", d.friendlyName);
  WriteText(key.get(), "ParentId", d.parent);
  WriteList(key.get(), "HardwareID", d.hardwareIds);
  WriteList(key.get(), "CompatibleIDs", d.compatibleIds);
  const DWORD present = d.present ? 1 : 0;
  return RegSetValueExA(key.get(), "Present", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&present),
                        sizeof present) == ERROR_SUCCESS;
}

bool Remove(const std::string& id) {
  if (!ValidId(id)) return false;
  return RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kEnumKey) + "\\" + id).c_str()) == ERROR_SUCCESS;
}

std::optional<Device> Find(const std::string& id) { return ValidId(id) ? Read(id) : std::nullopt; }

std::vector<Device> List() {
  std::vector<Device> all;
  Key root;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnumKey, 0, KEY_READ, root.out()) != ERROR_SUCCESS) return all;
  for (auto& enumerator : SubKeys(root.get())) {
    Key e;
    if (RegOpenKeyExA(root.get(), enumerator.c_str(), 0, KEY_READ, e.out()) != ERROR_SUCCESS) continue;
    for (auto& device : SubKeys(e.get())) {
      Key dk;
      if (RegOpenKeyExA(e.get(), device.c_str(), 0, KEY_READ, dk.out()) != ERROR_SUCCESS) continue;
      for (auto& instance : SubKeys(dk.get()))
        if (auto d = Read(enumerator + "\\" + device + "\\" + instance)) all.push_back(std::move(*d));
    }
  }
  // Parents before children: a depth-first walk from the root.
  std::map<std::string, std::vector<const Device*>> children;
  for (auto& d : all) {
    const bool known = std::any_of(all.begin(), all.end(), [&](auto& p) { return p.instanceId == d.parent; });
    children[known ? d.parent : ""].push_back(&d);
  }
  std::vector<Device> ordered;
  std::vector<const Device*> stack(children[""].rbegin(), children[""].rend());
  while (!stack.empty()) {
    const Device* d = stack.back();
    stack.pop_back();
    ordered.push_back(*d);
    auto& mine = children[d->instanceId];
    stack.insert(stack.end(), mine.rbegin(), mine.rend());
  }
  return ordered;
}

namespace {
struct NodeTable {
  std::mutex lock;
  std::vector<std::string> ids{kRootId};  // node n is ids[n - 1]
};
NodeTable& Nodes() {
  static NodeTable table;
  return table;
}
}  // namespace

DWORD NodeOf(const std::string& id) {
  NodeTable& t = Nodes();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = std::find(t.ids.begin(), t.ids.end(), id);
  if (it != t.ids.end()) return static_cast<DWORD>(it - t.ids.begin() + 1);
  t.ids.push_back(id);
  return static_cast<DWORD>(t.ids.size());
}

std::string IdOfNode(DWORD node) {
  NodeTable& t = Nodes();
  std::lock_guard<std::mutex> g(t.lock);
  return node >= 1 && node <= t.ids.size() ? t.ids[node - 1] : "";
}

bool PropertyOf(const Device& d, DWORD spdrp, DWORD* type, std::vector<BYTE>* bytes) {
  auto text = [&](const std::string& s) {
    if (s.empty()) return false;
    *type = REG_SZ;
    bytes->assign(s.begin(), s.end());
    bytes->push_back(0);
    return true;
  };
  auto list = [&](const std::vector<std::string>& l) {
    if (l.empty()) return false;
    *type = REG_MULTI_SZ;
    *bytes = MultiSz(l);
    return true;
  };
  switch (spdrp) {
    case 0x00: return text(d.description);
    case 0x01: return list(d.hardwareIds);
    case 0x02: return list(d.compatibleIds);
    case 0x04: return text(d.service);
    case 0x07: return text(d.className);
    case 0x08: return text(GuidText(d.classGuid));
    case 0x09: return text(d.driver);
    case 0x0B: return text(d.manufacturer);
    case 0x0C: return text(d.friendlyName);
    default: return false;
  }
}

LONG OpenHardwareKey(const std::string& id, REGSAM access, bool create, HKEY* key) {
  const std::string path = std::string(kEnumKey) + "\\" + id + "\\Device Parameters";
  if (create)
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key,
                           nullptr);
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key);
}

LONG OpenDriverKey(const Device& d, REGSAM access, bool create, HKEY* key) {
  if (d.driver.empty()) return ERROR_FILE_NOT_FOUND;
  const std::string path = std::string(kClassKey) + "\\" + d.driver;
  if (create)
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key,
                           nullptr);
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key);
}

}  // namespace suite::devices
