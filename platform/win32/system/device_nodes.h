// Inside the device functions: device-node numbers (DEVINST) for instance
// ids, shared by the setup API and the configuration manager, and the
// registry properties both read.
#pragma once

#include <string>
#include <vector>

#include "suite/devices.h"
#include "winreg.h"

namespace suite::devices {

// The node number of an instance id (the root is 1); the same id always
// gets the same number in this process.
DWORD NodeOf(const std::string& instanceId);
// The instance id of a node, or "" for a number never handed out.
std::string IdOfNode(DWORD node);

// The value of a device registry property (SPDRP_ numbering) as the
// registry would store it: its type and bytes.  False when the device has
// no such property.
bool PropertyOf(const Device& device, DWORD spdrp, DWORD* type, std::vector<BYTE>* bytes);

// The device's hardware key ("Device Parameters") or its driver key.
LONG OpenHardwareKey(const std::string& instanceId, REGSAM access, bool create, HKEY* key);
LONG OpenDriverKey(const Device& device, REGSAM access, bool create, HKEY* key);

}  // namespace suite::devices
