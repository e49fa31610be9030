// Store operations (see Store.h).
#include "Store.h"

#include <memory>
#include <vector>

#include "AppRecordKinds.h"
#include "RegKeyEnum.h"

namespace btstore {

using namespace btconfig;

namespace {

// UTF-8 to the ANSI code page, through UTF-16 as the platform converts.
std::string Utf8ToAnsi(const std::string& text) {
  if (text.empty()) return text;
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wide <= 0) return {};
  std::vector<WCHAR> buffer(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), buffer.data(), wide);
  const int bytes = WideCharToMultiByte(CP_ACP, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, buffer.data(), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

// A key name may not hold '\' (it would name a key further down) or a NUL.
std::string KeyNameSafe(std::string text) {
  for (char& c : text)
    if (c == '\\' || c == '\0') c = '_';
  return text;
}

bool IsValidKeyName(const std::string& name) {
  return !name.empty() && name.size() < kTextSize && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The first application with `uuid` among the first `limit` subkeys (any
// number when limit < 0), with `name` exactly when one is given.
std::unique_ptr<CAppRecord> FindApplication(uint32_t uuid, const std::string* name, int limit) {
  CRegKeyEnum apps(kApplicationsKey, HKEY_CURRENT_USER);
  std::string subkey;
  for (int seen = 0; (limit < 0 || seen < limit) && apps.Next(subkey); ++seen) {
    auto app = CreateAppRecord(uuid);
    app->SetParent(kApplicationsKey);
    app->SetSubkey(subkey);
    if (app->Read() != ERROR_SUCCESS || app->uuid != uuid) continue;
    if (name && app->name != *name) continue;
    return app;
  }
  return nullptr;
}

// The application record a new connection copies its settings from.
std::unique_ptr<CAppRecord> ChooseTemplate(uint32_t uuid, const std::string& appName) {
  std::unique_ptr<CAppRecord> found;
  switch (uuid) {
    case kUuidSerialPort:
    case kUuidObjectPush:
      found = FindApplication(uuid, nullptr, -1);
      if (auto named = FindApplication(uuid, &appName, kTemplateScanLimit)) found = std::move(named);
      break;
    case kUuidLanAccess:
    case kUuidDialUp:
    case kUuidFax:
      found = FindApplication(uuid, nullptr, -1);
      break;
    default:
      found = FindApplication(uuid, nullptr, kTemplateScanLimit);
      break;
  }
  if (found) return found;
  // Nothing registered: an empty record, its numbers all 0.
  auto empty = CreateAppRecord(uuid);
  empty->uuid = 0;
  return empty;
}

}  // namespace

bool IsDevicePaired(const BdAddr& address) {
  CDeviceRecord device(address);
  return device.Read() == ERROR_SUCCESS && device.paired;
}

bool IsConnectionNameFree(const std::string& name) {
  if (!IsValidKeyName(name)) return false;
  // The registry decides which names are one key: open it by this name.
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kConnectionsKey) + "\\" + name).c_str(), 0, KEY_READ,
                                &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc == ERROR_FILE_NOT_FOUND;
}

bool ConnectionExists(const BdAddr& address, const std::string& appName, uint32_t oppType) {
  CRegKeyEnum connections(kConnectionsKey, HKEY_CURRENT_USER);
  std::string name;
  while (connections.Next(name)) {
    CConnectionRecord record(name);
    if (record.Read() != ERROR_SUCCESS) continue;
    const CAppRecord* app = record.App();
    if (record.address != address || !app || app->name != appName) continue;
    if (app->uuid == kUuidObjectPush) {
      auto* opp = dynamic_cast<const COppAppRecord*>(app);
      if (!opp || opp->oppType != oppType) continue;
    }
    return true;
  }
  return false;
}

std::string MakeUniqueConnectionName(const std::string& deviceName, const std::string& appName, bool utf8) {
  std::string device = utf8 ? Utf8ToAnsi(deviceName) : deviceName;
  device = CutUtf8(device, kDeviceNameSize - 1);
  const std::string base = KeyNameSafe(device + " " + appName);
  constexpr size_t room = kConnectionNameBuffer - 1;
  std::string candidate = CutUtf8(base, room);
  // The counter always survives the cut, so each candidate differs.
  for (int counter = 1; !IsConnectionNameFree(candidate) && counter < 100000; ++counter) {
    const std::string suffix = "(" + std::to_string(counter) + ")";
    candidate = CutUtf8(base, room - suffix.size()) + suffix;
  }
  return candidate;
}

bool MakeUniqueConnectionName(const char* deviceName, const char* appName, char* out, size_t outSize, bool utf8) {
  if (!out || outSize < kConnectionNameBuffer) return false;
  const std::string name = MakeUniqueConnectionName(deviceName ? deviceName : "", appName ? appName : "", utf8);
  name.copy(out, name.size());
  out[name.size()] = '\0';
  return true;
}

std::string FindAppNameByUuid(uint32_t uuid) {
  CRegKeyEnum apps(kApplicationsKey, HKEY_CURRENT_USER);
  std::string subkey;
  while (apps.Next(subkey)) {
    CAppRecord app(0, kApplicationsKey, subkey);
    if (app.CAppRecord::Read() == ERROR_SUCCESS && (app.uuid & 0xFFFF) == (uuid & 0xFFFF)) return app.name;
  }
  return {};
}

LONG CreateConnection(const std::string& connectionName, const std::string& appName, uint32_t uuid,
                      const BdAddr& address, const DevClass& devClass, const std::string& deviceName,
                      uint32_t defaultConnection, uint32_t oppType, uint32_t secure, std::string* nameOut) {
  // Claim a free name first.  Another process may take the same name
  // between the test and the creation: the key is only ours when its
  // creation reports it new, otherwise the next unique name is tried.
  std::string name = connectionName;
  for (int attempt = 0;; ++attempt) {
    if (!IsConnectionNameFree(name)) name = MakeUniqueConnectionName(deviceName, appName, true);
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kConnectionsKey) + "\\" + name).c_str(), 0,
                                    nullptr, 0, KEY_WRITE, nullptr, &key, &disposition);
    if (rc != ERROR_SUCCESS) return rc;
    RegCloseKey(key);
    if (disposition == REG_CREATED_NEW_KEY || attempt >= 64) break;
  }

  auto app = CreateAppRecord(uuid);
  app->name = appName;
  app->uuid = uuid;
  app->SetGuid(ServiceGuid(uuid));
  app->CopyFrom(*ChooseTemplate(uuid, appName));
  if (uuid == kUuidObjectPush)
    if (auto* opp = dynamic_cast<COppAppRecord*>(app.get())) opp->oppType = oppType;
  if (uuid == kUuidSerialPort) {
    app->encryption = secure;
    if (secure == 1) app->authentication = 1;
  }
  app->name = appName;

  CConnectionRecord connection(name, std::move(app));
  connection.address = address;
  connection.devClass = devClass;
  connection.deviceName = CutUtf8(deviceName, kDeviceNameSize - 1);
  connection.defaultConnection = uuid == kUuidFileTransfer ? 0 : defaultConnection;
  if (nameOut) *nameOut = name;
  return connection.Write();
}

}  // namespace btstore
