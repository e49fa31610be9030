// Modems on the Bluetooth serial ports: a "Modem" node naming its port by
// "PortName" in the hardware key (NT family) and by "AttachedTo" in its
// driver key (both families; the 98/ME key lives under Services\Class).
#include <strings.h>

#include "device_nodes.h"
#include "installer_emu/device_work.h"
#include "registry_keys.h"

namespace installer_emu {

using suite::devices::Device;

namespace {

constexpr const char* kModemHardwareId = "BLUETOOTH_BUS\\BLUETOOTHMODEM";

bool PortExists(int com) {
  const std::string name = "COM" + std::to_string(com);
  for (const Device& d : suite::devices::List()) {
    if (strcasecmp(d.className.c_str(), kPortsClass.name) != 0) continue;
    Key hardware;
    if (hardware.Open(HardwareKeyPath(d.instanceId)) && GetText(hardware.get(), "PortName") == name) return true;
  }
  return false;
}

std::string AttachedTo(const Device& d) {
  Key driver;
  return driver.Open(DriverKeyPath(d)) ? GetText(driver.get(), "AttachedTo") : "";
}

}  // namespace

int InstallModem(const std::string& name, int com, bool attachedOnly) {
  if (name.empty() || name.size() > 255) return kBadName;
  if (!PortExists(com)) return kNoSuchPort;
  const std::string port = "COM" + std::to_string(com);
  EnsureService("Modem", "Modem", kKernelDriver, kDemandStart);
  NodeRecipe recipe{kModemHardwareId, kModemClass, name, "Modem"};
  recipe.legacyDriverKey = attachedOnly;
  std::string driverKey;
  const std::string id = AddNode(recipe, &driverKey);
  if (id.empty()) return kModemFailed;
  Key driver;
  if (driver.Open(driverKey)) SetText(driver.get(), "AttachedTo", port);
  if (!attachedOnly) {
    Key hardware;
    if (hardware.Create(HardwareKeyPath(id))) SetText(hardware.get(), "PortName", port);
  }
  return 0;
}

bool RemoveModem(const std::string& name, int com) {
  const std::string port = "COM" + std::to_string(com);
  bool removed = false;
  for (const Device& d : suite::devices::List()) {
    if (strcasecmp(d.className.c_str(), kModemClass.name) != 0 || strcasecmp(d.description.c_str(), name.c_str()) != 0)
      continue;
    if (AttachedTo(d) != port) continue;
    RemoveNode(d);
    removed = true;
  }
  return removed;
}

}  // namespace installer_emu
