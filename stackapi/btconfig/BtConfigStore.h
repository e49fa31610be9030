// The stack's device and connection store in the registry: the keys, the
// value names and the fixed sizes of its binary values.  The stack, its
// tools and the programs read and write these keys, so the names and sizes
// are shared by all of them, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace btconfig {

// Keys, as passed to the registry functions.
inline constexpr const char* kDevicesKey = "Software\\Tessary\\BTConfig\\Devices";          // HKLM
inline constexpr const char* kApplicationsKey = "Software\\Tessary\\BTConfig\\Applications";  // HKCU
inline constexpr const char* kConnectionsKey = "Software\\Tessary\\Connections";              // HKCU
inline constexpr const char* kTessaryKey = "Software\\Tessary";                               // HKLM
inline constexpr const char* kInstallSubkey = "Install";

// Device key values (Devices\<address text>).
inline constexpr const char* kDeviceName = "Name";          // REG_BINARY, name + NUL
inline constexpr const char* kDeviceClass = "DevClass";     // REG_BINARY, 3
inline constexpr const char* kDeviceFeatures = "Features";  // REG_BINARY, 8
inline constexpr const char* kDeviceLinkKey = "LinkKey";    // REG_BINARY, 16

// Device service values (Devices\<address text>\<any name>).
inline constexpr const char* kServiceName = "ServiceName";  // REG_BINARY, name + NUL
inline constexpr const char* kServiceUuid = "UUID";
inline constexpr const char* kServiceSecurity = "Security";
inline constexpr const char* kDefaultConnection = "DefaultConnection";

// Application values (Applications\<name>, and inside each connection key).
inline constexpr const char* kAppUuid = "UUID";
inline constexpr const char* kAppAuthorization = "Authorization";
inline constexpr const char* kAppAuthentication = "Authentication";
inline constexpr const char* kAppEncryption = "Encryption";
inline constexpr const char* kAppSecurityId = "SecurityId";
inline constexpr const char* kAppName = "Name";
inline constexpr const char* kAppGuid = "GUID";
inline constexpr const char* kAppStatusDll = "StatusDll";
inline constexpr const char* kAppPropertiesDll = "PropertiesDll";
inline constexpr const char* kAppComPortNumber = "ComPortNumber";
inline constexpr const char* kAppUserInstalled = "UserInstalled";
inline constexpr const char* kAppRasConnection = "RasConnection";
inline constexpr const char* kAppUserName = "UserName";
inline constexpr const char* kAppPassword = "Password";
inline constexpr const char* kAppAutoconnect = "Autoconnect";
inline constexpr const char* kAppOppType = "OPPType";

// Connection values (Connections\<connection name>), after the application's.
inline constexpr const char* kConnAddress = "BDAddress";     // REG_BINARY, 6
inline constexpr const char* kConnClass = "BDDevClass";      // REG_BINARY, 3
inline constexpr const char* kConnName = "BDName";           // REG_SZ, <= 248

// Install values (HKLM Software\Tessary\Install).
inline constexpr const char* kInstallDir = "INSTALLDIR";
inline constexpr const char* kInstallVersion = "AmbrelVERS";
inline constexpr const char* kInstallStartPort = "StartPort";

// Sizes.
inline constexpr size_t kAddressSize = 6;
inline constexpr size_t kClassSize = 3;
inline constexpr size_t kFeaturesSize = 8;
inline constexpr size_t kLinkKeySize = 16;
inline constexpr size_t kDeviceNameSize = 248;  // with its NUL
inline constexpr size_t kTextSize = 260;        // REG_SZ values and key names, with the NUL
inline constexpr size_t kGuidTextSize = 40;

// Short service class UUIDs.
inline constexpr uint32_t kUuidSerialPort = 0x1101;
inline constexpr uint32_t kUuidLanAccess = 0x1102;
inline constexpr uint32_t kUuidDialUp = 0x1103;
inline constexpr uint32_t kUuidIrmcSync = 0x1104;
inline constexpr uint32_t kUuidObjectPush = 0x1105;
inline constexpr uint32_t kUuidFileTransfer = 0x1106;
inline constexpr uint32_t kUuidHeadset = 0x1108;
inline constexpr uint32_t kUuidFax = 0x1111;
inline constexpr uint32_t kUuidHeadsetGateway = 0x1112;

}  // namespace btconfig
