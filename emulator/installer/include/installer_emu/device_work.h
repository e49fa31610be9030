// What the stack's installer libraries do to this computer, shared by the
// NT-family library (drossel_ins.dll) and the 98/ME one (Wemble.dll): the
// device nodes, services and class keys of the stack's devices, in the
// platform's device tree and registry, so that every process sharing the
// hive sees them.
//
// Serial port names come from the COM name arbiter: one claim key per
// number, taken with REG_CREATED_NEW_KEY, so that two installers running
// at once never hand out one number twice.
#pragma once

#include <optional>
#include <string>

namespace installer_emu {

// Port names run COM1 .. COM<kMaxComNumber>.
inline constexpr int kMaxComNumber = 256;

// The Bluetooth serial ports' description, as the NT-family setup removes
// them.
inline constexpr const char* kPortDescription = "Bluetooth Communications Port";
inline constexpr const char* kPortService = "Tarrow";

struct InstalledPort {
  int com = 0;     // COMn
  int hwPort = 0;  // the port's own number, its instance
  std::string instanceId;
};

// Installs a serial port of hardware ID `hardwareId` ("BUS\\DEVICE").
// `com` 0 takes the lowest free name; another number is taken if free and
// fails if not.
std::optional<InstalledPort> InstallPort(const std::string& hardwareId, int com = 0);
// Removes every serial port with this description; the number removed.
int RemovePortsByDescription(const std::string& description);
// Removes the port of this hardware port number; false when none has it.
bool RemovePortByNumber(int hwPort);

// Installs a modem on port COMn.  With `attachedOnly` the port is named
// only by "AttachedTo" in the 98/ME class key (no "PortName"), as that
// family's modem installer leaves it.  0 on success, else a reason
// (negative, apart from the installer library's own results).
inline constexpr int kModemFailed = -1;
inline constexpr int kNoSuchPort = -2;
inline constexpr int kBadName = -3;
int InstallModem(const std::string& name, int com, bool attachedOnly);
bool RemoveModem(const std::string& name, int com);

// The stack's named devices: "Nemora" (the LAN access network adapter) and
// "Pellow" (the audio device); each with its service.
bool InstallNamedDevice(const std::string& name);
// Removes every device whose description or service is `name`, with the
// services and class keys left unused.  The number of devices removed.
int RemoveDevice(const std::string& name);

// A kernel driver service with its legacy device node.
bool InstallServiceDriver(const std::string& service, const std::string& displayName, int startType);
bool RemoveServiceDriver(const std::string& service);

// Copies an INF file into <Windows folder>/inf as the next oem<n>.inf.
bool CopyOemInf(const std::string& infPath);

// "COM7" -> 7; 0 for anything that is not COM1..COM<kMaxComNumber>.
int ParseComName(const std::string& text);

}  // namespace installer_emu
