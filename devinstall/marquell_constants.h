// Marquell's names, texts and waits, in one place.
#pragma once

#include <windows.h>

namespace marquell {

inline constexpr const char* kInstallerLibrary = "drossel_ins.dll";
inline constexpr const char* kModemInstaller = "Wemble.dll";
inline constexpr const char* kSelfLibrary = "Marquell.dll";
inline constexpr const char* kRunDllFormat = "RUNDLL.EXE %s,%s";

inline constexpr DWORD kCommandWaitMs = 1800000;  // 30 minutes per command
inline constexpr DWORD kPortSettleMs = 2000;
inline constexpr DWORD kModemSettleMs = 8000;

inline constexpr const char* kBluetoothPortId = "BLUETOOTH_BUS\\BLUETOOTHPORT";
inline constexpr const char* kLegacyBluetoothPortId = "Root\\Tarrow";
inline constexpr const char* kPortDescription = "Bluetooth Communications Port";
inline constexpr const char* kLanDevice = "Nemora";
inline constexpr const char* kKernelService = "Kestrin";
inline constexpr const char* kKernelDisplayName = "Bluetooth Protocol Stack";
inline constexpr const char* kAudioDevice = "Pellow";

// A result value that is missing or not a number.
inline constexpr int kNoResult = -99;

// The FreePortTable covers COM0 .. COM127; new ports take numbers up to 126.
inline constexpr int kPortTableSize = 128;
inline constexpr int kHighestNewPort = 126;
inline constexpr int kPortListCapacity = 127;

}  // namespace marquell
