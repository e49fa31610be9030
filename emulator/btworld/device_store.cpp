// Writing the device store (see device_store.h).
#include "device_store.h"

#include <cstdio>

#include "BtConfigStore.h"
#include "sdp_element.h"
#include "windows.h"

namespace btworld::devicestore {
namespace {

using namespace btconfig;

std::string DeviceKey(const Address& a) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  return std::string(kDevicesKey) + "\\" + text;
}

class Key {
 public:
  Key(HKEY root, const std::string& path) {
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

  void Binary(const char* name, const uint8_t* data, size_t size) {
    RegSetValueExA(key_, name, 0, REG_BINARY, data, static_cast<DWORD>(size));
  }
  void Text(const char* name, const std::string& text, DWORD type = REG_SZ) {
    RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
  }
  void Dword(const char* name, uint32_t value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    RegSetValueExA(key_, name, 0, REG_DWORD, bytes, 4);
  }

 private:
  HKEY key_ = nullptr;
};

// Cut to `maxBytes` without splitting a UTF-8 character.
std::string Cut(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The first 16-bit class of the record's service class list, or 0.
uint32_t ShortClass(const sdp::Record& record) {
  auto list = record.Get(0x0001);
  if (!list) return 0;
  for (const auto& child : list->children)
    if (auto uuid = child.AsUuid()) {
      const int64_t s = ShortUuid(*uuid);
      if (s > 0) return static_cast<uint32_t>(s);
    }
  return 0;
}

std::string GuidText(uint32_t shortUuid) {
  char text[kGuidTextSize];
  std::snprintf(text, sizeof text, "{%08X-0000-1000-8000-00805F9B34FB}", static_cast<unsigned>(shortUuid));
  return text;
}

}  // namespace

void RecordDevice(const Address& address, const DeviceClass& deviceClass, const std::string& name) {
  Key key(HKEY_LOCAL_MACHINE, DeviceKey(address));
  if (!key) return;
  key.Binary(kDeviceClass, deviceClass.data(), deviceClass.size());
  if (!name.empty()) key.Text(kDeviceName, Cut(name, kDeviceNameSize - 1), REG_BINARY);
}

void RecordServices(const Address& address, const std::vector<sdp::Record>& records, bool replace) {
  const std::string path = DeviceKey(address);
  Key device(HKEY_LOCAL_MACHINE, path);
  if (!device) return;
  if (replace) {
    // Subkeys are deleted from the last, so the indices stay valid.
    DWORD count = 0;
    RegQueryInfoKeyA(device.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    for (DWORD i = count; i-- > 0;) {
      char name[kTextSize];
      DWORD size = sizeof name;
      if (RegEnumKeyExA(device.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        RegDeleteTreeA(device.get(), name);
    }
  }
  for (const auto& record : records) {
    const uint32_t uuid = ShortClass(record);
    if (!uuid) continue;
    char subkey[16];
    std::snprintf(subkey, sizeof subkey, "%08x", static_cast<unsigned>(record.handle));
    Key service(HKEY_LOCAL_MACHINE, path + "\\" + subkey);
    if (!service) continue;
    service.Text(kServiceName, Cut(record.Name(), kTextSize - 1), REG_BINARY);
    service.Dword(kServiceUuid, uuid);
    service.Dword(kServiceSecurity, 0);
    service.Dword(kDefaultConnection, 0);
  }
}

void RecordApplication(const sdp::Record& record) {
  const uint32_t uuid = ShortClass(record);
  std::string name = Cut(record.Name(), kTextSize - 1);
  if (!uuid || name.empty()) return;
  for (char& c : name)
    if (c == '\\') c = '_';
  Key app(HKEY_CURRENT_USER, std::string(kApplicationsKey) + "\\" + name);
  if (!app) return;
  app.Dword(kAppUuid, uuid);
  app.Text(kAppName, name);
  app.Text(kAppGuid, GuidText(uuid));
}

}  // namespace btworld::devicestore
