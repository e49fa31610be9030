// Device nodes of the installer stand-ins: the setup classes they use, and
// adding and removing a node with its hardware key, driver key, COM name
// claim and service.
#pragma once

#include <string>

#include "suite/devices.h"

namespace installer_emu {

struct SetupClass {
  const char* name;
  const char* guid;
};
inline constexpr SetupClass kPortsClass{"Ports", "{4D36E978-E325-11CE-BFC1-08002BE10318}"};
inline constexpr SetupClass kModemClass{"Modem", "{4D36E96D-E325-11CE-BFC1-08002BE10318}"};
inline constexpr SetupClass kNetClass{"Net", "{4D36E972-E325-11CE-BFC1-08002BE10318}"};
inline constexpr SetupClass kMediaClass{"MEDIA", "{4D36E96C-E325-11CE-BFC1-08002BE10318}"};
inline constexpr SetupClass kLegacyClass{"LegacyDriver", "{8ECC055D-047F-11D1-A537-0000F8753ED1}"};

inline constexpr const char* kManufacturer = "Tessary";

// The service manager's service types and start types.
inline constexpr DWORD kKernelDriver = 1;
inline constexpr DWORD kSystemStart = 1;
inline constexpr DWORD kDemandStart = 3;

// What a new node needs; the instance and driver key numbers are claimed.
struct NodeRecipe {
  std::string hardwareId;  // "ENUMERATOR\\DEVICE": the instance id's first two parts
  SetupClass setupClass;
  std::string description;
  std::string service;
  bool withDriverKey = true;
  // The driver key lives under the 98/ME class key (Services\Class) and is
  // named "<class>\\NNNN" there.
  bool legacyDriverKey = false;
};

// Adds the node; its instance id, or "" on failure.  `driverKey` gets the
// driver key's full path (HKLM) when there is one.
std::string AddNode(const NodeRecipe& recipe, std::string* driverKey = nullptr);
// The node's hardware key ("Device Parameters") path under HKLM.
std::string HardwareKeyPath(const std::string& instanceId);
// The driver key's path under HKLM for a device's "Driver" value.
std::string DriverKeyPath(const suite::devices::Device& device);
// Removes the node, its keys and COM name, and its service when no other
// node uses it.
void RemoveNode(const suite::devices::Device& device);

// The service key, created or updated.
void EnsureService(const std::string& service, const std::string& displayName, DWORD type, DWORD start);
bool ServiceInUse(const std::string& service);

}  // namespace installer_emu
