// The device tree the setup API and the configuration manager read: the
// devices installed on this computer, kept where Windows keeps them, under
// HKLM\SYSTEM\CurrentControlSet\Enum\<instance id>, so that an installer in
// one process and a program in another see the same devices.  Tests and
// installers add devices here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "windef.h"

namespace suite::devices {

// The tree's root node.
inline constexpr const char* kRootId = "HTREE\\ROOT\\0";
inline constexpr const char* kEnumKey = "SYSTEM\\CurrentControlSet\\Enum";

struct Device {
  std::string instanceId;  // three parts: "USB\\VID_0A12&PID_0001\\5&2A3B&0&1"
  GUID classGuid{};
  std::string className;  // "USB", "Ports", "Modem", "Net" ...
  std::string description;
  std::vector<std::string> hardwareIds;
  std::vector<std::string> compatibleIds;
  std::string service;
  std::string driver;  // the driver key, "{class guid}\\0000"
  std::string manufacturer;
  std::string friendlyName;
  std::string parent;  // instance id of the parent; empty: the root
  bool present = true;
};

// Adds or replaces a device (values and all).  False when the instance id
// does not have three parts or the registry refuses.
bool Install(const Device& device);
bool Remove(const std::string& instanceId);
// Every device, parents before their children, siblings in the order the
// registry enumerates them.
std::vector<Device> List();
std::optional<Device> Find(const std::string& instanceId);

// "{36FC9E60-C465-11CF-8056-444553540000}" and back.
std::string GuidText(const GUID& guid);
std::optional<GUID> ParseGuid(const std::string& text);

}  // namespace suite::devices
