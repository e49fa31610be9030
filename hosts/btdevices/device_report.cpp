// Reading the store and printing it (see device_report.h).
#include "device_report.h"

#include <cstdio>

#include "RegKeyEnum.h"
#include "text_forms.h"

namespace btdevices {

using namespace btstore;
using namespace btconfig;

Store ReadStore() {
  Store store;
  CRegKeyEnum devices(kDevicesKey, HKEY_LOCAL_MACHINE);
  std::string name;
  while (devices.Next(name)) {
    CDeviceRecord record(name);
    if (!record.HasAddress() || record.Read() != ERROR_SUCCESS) continue;
    Device device{std::move(record), {}};
    CRegKeyEnum services(std::string(kDevicesKey) + "\\" + name, HKEY_LOCAL_MACHINE);
    std::string sub;
    while (services.Next(sub)) {
      CDeviceServiceRecord service(device.record.address, sub);
      if (service.Read() == ERROR_SUCCESS) device.services.push_back({service.serviceName, service.uuid});
    }
    store.devices.push_back(std::move(device));
  }
  CRegKeyEnum apps(kApplicationsKey, HKEY_CURRENT_USER);
  while (apps.Next(name)) {
    CAppRecord probe(0, kApplicationsKey, name);
    if (probe.CAppRecord::Read() != ERROR_SUCCESS) continue;
    auto app = CreateAppRecord(probe.uuid);
    app->SetParent(kApplicationsKey);
    app->SetSubkey(name);
    app->Read();
    store.applications.push_back({name, std::move(app)});
  }
  CRegKeyEnum connections(kConnectionsKey, HKEY_CURRENT_USER);
  while (connections.Next(name)) {
    auto record = std::make_unique<CConnectionRecord>(name);
    if (record->Read() == ERROR_SUCCESS) store.connections.push_back(std::move(record));
  }
  return store;
}

std::string ClassInWords(const DevClass& c) {
  const int major = c[1] & 0x1F;
  const int minor = (c[2] >> 2) & 0x3F;
  static const char* const kMajor[] = {"miscellaneous", "computer", "phone",    "LAN access point", "audio",
                                       "peripheral",    "imaging",  "wearable", "toy",              "health"};
  std::string words = major < 10 ? kMajor[major] : major == 0x1F ? "uncategorised" : "major " + std::to_string(major);
  const char* detail = nullptr;
  if (major == 1) {
    static const char* const kComputer[] = {nullptr, "desktop", "server", "laptop", "handheld", "palm", "wearable"};
    if (minor < 7) detail = kComputer[minor];
  } else if (major == 2) {
    static const char* const kPhone[] = {nullptr, "cellular", "cordless", "smartphone", "modem", "ISDN"};
    if (minor < 6) detail = kPhone[minor];
  } else if (major == 4) {
    static const char* const kAudio[] = {nullptr, "headset", "hands-free", nullptr, "microphone", "loudspeaker",
                                         "headphones"};
    if (minor < 7) detail = kAudio[minor];
  } else if (major == 6) {
    if (c[2] & 0x80) detail = "printer";
    else if (c[2] & 0x40) detail = "scanner";
    else if (c[2] & 0x20) detail = "camera";
    else if (c[2] & 0x10) detail = "display";
  }
  if (detail) words += std::string(" (") + detail + ")";
  return words;
}

std::string ServiceInWords(uint32_t uuid) {
  switch (uuid & 0xFFFF) {
    case kUuidSerialPort: return "Serial port";
    case kUuidLanAccess: return "LAN access";
    case kUuidDialUp: return "Dial-up networking";
    case kUuidIrmcSync: return "IrMC synchronisation";
    case kUuidObjectPush: return "Object push";
    case kUuidFileTransfer: return "File transfer";
    case kUuidHeadset: return "Headset";
    case kUuidFax: return "Fax";
    case kUuidHeadsetGateway: return "Headset audio gateway";
    case 0x1124: return "Human interface device";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(uuid));
      return text;
    }
  }
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // A whole UTF-8 sequence passes; anything else is replaced.
      const size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      bool ok = length > 0 && i + length <= text.size();
      for (size_t k = 1; ok && k < length; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out.append(text, i, length);
        i += length;
      } else {
        out += "\\ufffd";
        ++i;
      }
    }
  }
  return out + "\"";
}

namespace {

std::string Hex(const uint8_t* data, size_t size) {
  std::string out;
  char byte[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    out += byte;
  }
  return out;
}

std::string ServicesText(const Device& d) {
  std::string out;
  for (const auto& s : d.services) {
    if (!out.empty()) out += ", ";
    out += ServiceInWords(s.uuid);
    if (!s.name.empty() && s.name != ServiceInWords(s.uuid)) out += " \"" + s.name + "\"";
  }
  return out.empty() ? "-" : out;
}

std::string DeviceText(const Device& d) {
  const auto& r = d.record;
  return AddressText(r.address) + "  " + (r.name.empty() ? "(no name)" : r.name) + "\n    class " +
         Hex(r.devClass.data(), 3) + ": " + ClassInWords(r.devClass) + "\n    " + (r.paired ? "paired" : "not paired") +
         "\n    services: " + ServicesText(d) + "\n";
}

std::string AppText(const CAppRecord& a) {
  return ServiceInWords(a.uuid) + ", authentication " + std::to_string(a.authentication) + ", encryption " +
         std::to_string(a.encryption);
}

std::string ConnectionText(const CConnectionRecord& c) {
  std::string out = c.Subkey() + "\n    device " + AddressText(c.address) + " \"" + c.deviceName + "\" (" +
                    ClassInWords(c.devClass) + ")\n";
  if (const CAppRecord* app = c.App()) out += "    application \"" + app->name + "\": " + AppText(*app) + "\n";
  if (c.defaultConnection) out += "    default connection\n";
  return out;
}

std::string DeviceJson(const Device& d) {
  const auto& r = d.record;
  std::string out = "{\"address\": " + JsonString(AddressText(r.address)) + ", \"name\": " + JsonString(r.name) +
                    ", \"class\": " + JsonString(Hex(r.devClass.data(), 3)) + ", \"classText\": " +
                    JsonString(ClassInWords(r.devClass)) + ", \"paired\": " + (r.paired ? "true" : "false") +
                    ", \"services\": [";
  for (size_t i = 0; i < d.services.size(); ++i)
    out += std::string(i ? ", " : "") + "{\"name\": " + JsonString(d.services[i].name) +
           ", \"uuid\": " + std::to_string(d.services[i].uuid) + "}";
  return out + "]}";
}

// The application's settings; the LAN access password is never shown.
std::string AppJson(const std::string& key, const CAppRecord& a) {
  return "{\"key\": " + JsonString(key) + ", \"name\": " + JsonString(a.name) + ", \"uuid\": " +
         std::to_string(a.uuid) + ", \"guid\": " + JsonString(a.guidText) + ", \"authentication\": " +
         std::to_string(a.authentication) + ", \"encryption\": " + std::to_string(a.encryption) + "}";
}

std::string ConnectionJson(const CConnectionRecord& c) {
  std::string out = "{\"name\": " + JsonString(c.Subkey()) + ", \"address\": " + JsonString(AddressText(c.address)) +
                    ", \"deviceName\": " + JsonString(c.deviceName) + ", \"class\": " +
                    JsonString(Hex(c.devClass.data(), 3)) + ", \"default\": " +
                    (c.defaultConnection ? "true" : "false");
  if (c.App()) out += ", \"application\": " + AppJson(c.Subkey(), *c.App());
  return out + "}";
}

template <typename List, typename Fn>
std::string JsonArray(const List& list, Fn item) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) out += std::string(i ? ", " : "") + item(list[i]);
  return out + "]";
}

}  // namespace

std::string Text(const Store& s, Part part) {
  std::string out;
  if (part == Part::all || part == Part::devices) {
    out += "Devices:\n";
    if (s.devices.empty()) out += "  (none)\n";
    for (const auto& d : s.devices) out += "  " + DeviceText(d);
  }
  if (part == Part::all || part == Part::applications) {
    out += "Applications:\n";
    if (s.applications.empty()) out += "  (none)\n";
    for (const auto& a : s.applications) out += "  \"" + a.record->name + "\": " + AppText(*a.record) + "\n";
  }
  if (part == Part::all || part == Part::connections) {
    out += "Connections:\n";
    if (s.connections.empty()) out += "  (none)\n";
    for (const auto& c : s.connections) out += "  " + ConnectionText(*c);
  }
  return out;
}

std::string Json(const Store& s, Part part) {
  std::string devices = JsonArray(s.devices, DeviceJson);
  std::string apps = JsonArray(s.applications, [](const Application& a) { return AppJson(a.key, *a.record); });
  std::string connections = JsonArray(s.connections, [](const auto& c) { return ConnectionJson(*c); });
  switch (part) {
    case Part::devices: return devices + "\n";
    case Part::applications: return apps + "\n";
    case Part::connections: return connections + "\n";
    default:
      return "{\"devices\": " + devices + ", \"applications\": " + apps + ", \"connections\": " + connections + "}\n";
  }
}

namespace {
const Device* FindDevice(const Store& s, const std::string& what) {
  auto address = ParseAddressText(what);
  if (!address) return nullptr;
  for (const auto& d : s.devices)
    if (d.record.address == *address) return &d;
  return nullptr;
}
const CConnectionRecord* FindConnection(const Store& s, const std::string& what) {
  for (const auto& c : s.connections)
    if (c->Subkey() == what) return c.get();
  return nullptr;
}
}  // namespace

std::string ShowText(const Store& s, const std::string& what) {
  if (const Device* d = FindDevice(s, what)) return DeviceText(*d);
  if (const CConnectionRecord* c = FindConnection(s, what)) return ConnectionText(*c);
  return {};
}

std::string ShowJson(const Store& s, const std::string& what) {
  if (const Device* d = FindDevice(s, what)) return DeviceJson(*d) + "\n";
  if (const CConnectionRecord* c = FindConnection(s, what)) return ConnectionJson(*c) + "\n";
  return {};
}

}  // namespace btdevices
