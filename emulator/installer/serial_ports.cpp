// Bluetooth serial ports: a "Ports" node with its COM name in the hardware
// key, served by the stack's serial port driver.
#include <strings.h>

#include "com_name_arbiter.h"
#include "device_nodes.h"
#include "installer_emu/device_work.h"
#include "registry_keys.h"

namespace installer_emu {

using suite::devices::Device;

std::optional<InstalledPort> InstallPort(const std::string& hardwareId, int com) {
  const int name = com == 0 ? ClaimLowestCom() : ClaimCom(com) ? com : 0;
  if (name == 0) return std::nullopt;
  EnsureService(kPortService, "Bluetooth Serial Port Driver", kKernelDriver, kDemandStart);
  const std::string id = AddNode({hardwareId, kPortsClass, kPortDescription, kPortService});
  if (id.empty()) {
    ReleaseCom(name);
    return std::nullopt;
  }
  InstalledPort port;
  port.com = name;
  port.hwPort = std::stoi(id.substr(id.rfind('\\') + 1));
  port.instanceId = id;
  Key hardware;
  if (!hardware.Create(HardwareKeyPath(id))) {
    RemoveNode(*suite::devices::Find(id));
    return std::nullopt;
  }
  SetText(hardware.get(), "PortName", "COM" + std::to_string(name));
  // The port's service gives it its terminal and link; it ends by itself
  // when the port's node goes.
  WinExec(("tarrow-port " + id).c_str(), SW_HIDE);
  return port;
}

int RemovePortsByDescription(const std::string& description) {
  int removed = 0;
  for (const Device& d : suite::devices::List()) {
    if (strcasecmp(d.className.c_str(), kPortsClass.name) != 0 ||
        strcasecmp(d.description.c_str(), description.c_str()) != 0)
      continue;
    RemoveNode(d);
    ++removed;
  }
  return removed;
}

bool RemovePortByNumber(int hwPort) {
  for (const Device& d : suite::devices::List()) {
    if (strcasecmp(d.service.c_str(), kPortService) != 0) continue;
    const size_t slash = d.instanceId.rfind('\\');
    if (d.instanceId.substr(slash + 1) != InstanceName(hwPort)) continue;
    RemoveNode(d);
    return true;
  }
  return false;
}

}  // namespace installer_emu
