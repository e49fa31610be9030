// The stack's device store, as the stack keeps it: what a local radio
// learns of remote devices (HKLM Software\Tessary\BTConfig\Devices: name,
// class, the services it has read) and the local services the programs
// publish (HKCU Software\Tessary\BTConfig\Applications).  Link keys are
// kept by the pairing code (pairing.h).  The values' names and sizes are
// the store's own (BtConfigStore.h), so the programs read what the world
// writes.
#pragma once

#include <string>
#include <vector>

#include "sdp_record.h"
#include "types.h"

namespace btworld::devicestore {

// A device answered an inquiry or a page: its class, and its name when it
// gave one (an empty name leaves the stored one).
void RecordDevice(const Address& address, const DeviceClass& deviceClass, const std::string& name);

// The services read from a device: one subkey per record with a service
// class (named by its record handle); `replace` drops those read before.
void RecordServices(const Address& address, const std::vector<sdp::Record>& records, bool replace);

// A local service with a name and a service class becomes an application
// of that name.
void RecordApplication(const sdp::Record& record);

}  // namespace btworld::devicestore
