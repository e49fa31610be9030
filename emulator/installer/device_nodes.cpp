// Adding and removing the installers' device nodes.
#include "device_nodes.h"

#include <strings.h>

#include "com_name_arbiter.h"
#include "installer_emu/device_work.h"
#include "registry_keys.h"

namespace installer_emu {

using suite::devices::Device;

namespace {
constexpr const char* kEnumKey = "SYSTEM\\CurrentControlSet\\Enum";
}  // namespace

std::string HardwareKeyPath(const std::string& instanceId) {
  return std::string(kEnumKey) + "\\" + instanceId + "\\Device Parameters";
}

std::string DriverKeyPath(const Device& device) {
  if (device.driver.empty()) return "";
  const bool legacy = !device.driver.empty() && device.driver[0] != '{';
  return std::string(legacy ? kLegacyClassKey : kControlClassKey) + "\\" + device.driver;
}

std::string AddNode(const NodeRecipe& recipe, std::string* driverKey) {
  const size_t slash = recipe.hardwareId.find('\\');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= recipe.hardwareId.size() ||
      recipe.hardwareId.find('\\', slash + 1) != std::string::npos)
    return "";
  const int instance = ClaimInstance(std::string(kEnumKey) + "\\" + recipe.hardwareId);
  if (instance < 0) return "";
  Device d;
  d.instanceId = recipe.hardwareId + "\\" + InstanceName(instance);
  d.classGuid = suite::devices::ParseGuid(recipe.setupClass.guid).value_or(GUID{});
  d.className = recipe.setupClass.name;
  d.description = recipe.description;
  d.hardwareIds = {recipe.hardwareId};
  d.service = recipe.service;
  d.manufacturer = kManufacturer;
  if (recipe.withDriverKey) {
    const std::string classKey = recipe.legacyDriverKey ? std::string(kLegacyClassKey) + "\\" + recipe.setupClass.name
                                                      : std::string(kControlClassKey) + "\\" + recipe.setupClass.guid;
    const int n = ClaimInstance(classKey);
    if (n < 0) {
      DeleteTree(std::string(kEnumKey) + "\\" + d.instanceId);
      return "";
    }
    d.driver = std::string(recipe.legacyDriverKey ? recipe.setupClass.name : recipe.setupClass.guid) + "\\" + InstanceName(n);
    Key driver;
    if (driver.Open(DriverKeyPath(d))) {
      SetText(driver.get(), "DriverDesc", recipe.description);
      SetText(driver.get(), "MatchingDeviceId", recipe.hardwareId);
    }
    if (driverKey) *driverKey = DriverKeyPath(d);
  }
  if (!suite::devices::Install(d)) {
    RemoveNode(d);
    return "";
  }
  return d.instanceId;
}

void RemoveNode(const Device& device) {
  // A port owns its COM name; a modem only names the port it sits on.
  if (strcasecmp(device.className.c_str(), kPortsClass.name) == 0) {
    Key hardware;
    if (hardware.Open(HardwareKeyPath(device.instanceId)))
      ReleaseCom(ParseComName(GetText(hardware.get(), "PortName")));
  }
  if (const std::string driver = DriverKeyPath(device); !driver.empty()) DeleteTree(driver);
  suite::devices::Remove(device.instanceId);
  if (!device.service.empty() && !ServiceInUse(device.service))
    DeleteTree(std::string(kServicesKey) + "\\" + device.service);
}

void EnsureService(const std::string& service, const std::string& displayName, DWORD type, DWORD start) {
  Key key;
  if (!key.Create(std::string(kServicesKey) + "\\" + service)) return;
  SetText(key.get(), "DisplayName", displayName);
  SetNumber(key.get(), "Type", type);
  SetNumber(key.get(), "Start", start);
  SetNumber(key.get(), "ErrorControl", 1);
  SetText(key.get(), "ImagePath", "System32\\drivers\\" + service + ".sys");
}

bool ServiceInUse(const std::string& service) {
  for (const Device& d : suite::devices::List())
    if (strcasecmp(d.service.c_str(), service.c_str()) == 0) return true;
  return false;
}

}  // namespace installer_emu
