// The stack's named devices and driver services: the LAN access adapter
// "Nemora", the audio device "Pellow" and the kernel stack "Kestrin"; device
// removal by name; INF files copied into the system.
#include <strings.h>

#include <filesystem>

#include "device_nodes.h"
#include "installer_emu/device_work.h"
#include "registry_keys.h"

namespace installer_emu {

using suite::devices::Device;

namespace {

struct NamedDevice {
  const char* name;  // the service
  const char* hardwareId;
  SetupClass setupClass;
  const char* description;
  const char* serviceName;
};

constexpr NamedDevice kNamedDevices[] = {
    {"Nemora", "BLUETOOTH_BUS\\NEMORA", kNetClass, "Bluetooth LAN Access Server Driver",
     "Bluetooth LAN Access Server Driver"},
    {"Pellow", "BLUETOOTH_BUS\\PELLOW", kMediaClass, "Bluetooth Audio", "Bluetooth Audio Driver"},
};

std::string LegacyId(const std::string& service) {
  std::string upper;
  for (char c : service) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return "ROOT\\LEGACY_" + upper;
}

}  // namespace

bool InstallNamedDevice(const std::string& name) {
  for (const NamedDevice& n : kNamedDevices) {
    if (strcasecmp(n.name, name.c_str()) != 0) continue;
    // One adapter each: a second install is a repair.
    for (const Device& d : suite::devices::List())
      if (strcasecmp(d.service.c_str(), n.name) == 0) return true;
    EnsureService(n.name, n.serviceName, kKernelDriver, kDemandStart);
    return !AddNode({n.hardwareId, n.setupClass, n.description, n.name}).empty();
  }
  return false;
}

int RemoveDevice(const std::string& name) {
  int removed = 0;
  for (const Device& d : suite::devices::List()) {
    if (strcasecmp(d.description.c_str(), name.c_str()) != 0 && strcasecmp(d.service.c_str(), name.c_str()) != 0)
      continue;
    RemoveNode(d);
    ++removed;
  }
  return removed;
}

bool InstallServiceDriver(const std::string& service, const std::string& displayName, int startType) {
  if (service.empty() || service.find('\\') != std::string::npos || startType < 0 || startType > 4) return false;
  EnsureService(service, displayName, kKernelDriver, static_cast<DWORD>(startType));
  for (const Device& d : suite::devices::List())
    if (strcasecmp(d.service.c_str(), service.c_str()) == 0) return true;
  NodeRecipe recipe{LegacyId(service), kLegacyClass, displayName, service};
  recipe.withDriverKey = false;
  return !AddNode(recipe).empty();
}

bool RemoveServiceDriver(const std::string& service) {
  if (service.empty() || service.find('\\') != std::string::npos) return false;
  Key key;
  if (!key.Open(std::string(kServicesKey) + "\\" + service)) return false;
  for (const Device& d : suite::devices::List())
    if (strcasecmp(d.service.c_str(), service.c_str()) == 0) RemoveNode(d);
  DeleteTree(std::string(kServicesKey) + "\\" + service);
  return true;
}

bool CopyOemInf(const std::string& infPath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (infPath.empty() || !fs::is_regular_file(infPath, ec)) return false;
  char windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  if (n == 0 || n >= sizeof windows) return false;
  const fs::path folder = fs::path(windows) / "inf";
  fs::create_directories(folder, ec);
  for (int i = 0; i < 10000; ++i) {
    const fs::path target = folder / ("oem" + std::to_string(i) + ".inf");
    // The copy fails if the name exists, so two installers never share one.
    if (fs::copy_file(infPath, target, fs::copy_options::none, ec)) return true;
    if (!fs::exists(target)) return false;
  }
  return false;
}

}  // namespace installer_emu
