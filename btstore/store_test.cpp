// The device and connection store against a fresh hive: text forms, the
// records' values and defaults, bad values of each kind, unique names and
// the copy rules of a new connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "AppRecordKinds.h"
#include "InstallRecord.h"
#include "RegKeyEnum.h"
#include "Store.h"
#include "run_command.h"

using namespace btstore;
using namespace btconfig;

namespace {

HKEY Create(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  return key;
}

void SetRaw(HKEY root, const std::string& path, const char* name, DWORD type, std::vector<uint8_t> bytes) {
  HKEY key = Create(root, path);
  RegSetValueExA(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

// An application registered by the stack.
void AddApplication(const std::string& subkey, uint32_t uuid, const std::string& name, uint32_t authentication = 0,
                    uint32_t comPort = 0) {
  const std::string path = std::string(kApplicationsKey) + "\\" + subkey;
  HKEY key = Create(HKEY_CURRENT_USER, path);
  WriteDwordValue(key, kAppUuid, uuid);
  WriteDwordValue(key, kAppAuthentication, authentication);
  WriteTextValue(key, kAppName, name);
  WriteTextValue(key, kAppGuid, GuidToText(ServiceGuid(uuid)));
  WriteDwordValue(key, kAppComPortNumber, comPort);
  WriteDwordValue(key, kAppUserInstalled, 1);
  RegCloseKey(key);
}

const BdAddr kAddr{0x00, 0x0A, 0x95, 0x9D, 0x68, 0x16};
const DevClass kPhone{0x00, 0x02, 0x0C};

std::string Connection(const std::string& name, const char* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kConnectionsKey) + "\\" + name).c_str(), 0, KEY_READ, &key))
    return "<no key>";
  auto raw = QueryValue(key, value);
  RegCloseKey(key);
  if (!raw) return "<none>";
  if (raw->type == REG_DWORD) return std::to_string(*ReadDword(raw->type, raw->bytes()));
  return std::string(raw->data.begin(), raw->data.end() - (raw->type == REG_SZ ? 1 : 0));
}

}  // namespace

TEST(TextForms, AddressTextRoundTripsAndRejectsWhatIsNoAddress) {
  EXPECT_EQ(AddressText(kAddr), "00:0a:95:9d:68:16");
  EXPECT_EQ(ParseAddressText("00:0a:95:9d:68:16"), kAddr);
  EXPECT_EQ(ParseAddressText("00:0A:95:9D:68:16"), kAddr);
  for (const char* bad : {"", "00:0a:95:9d:68", "00:0a:95:9d:68:16:00", "00-0a-95-9d-68-16", "000a:95:9d:68:16:1",
                          "zz:0a:95:9d:68:16", "00:0a:95:9d:68:16 "})
    EXPECT_FALSE(ParseAddressText(bad)) << bad;
}

TEST(TextForms, GuidTextIsUpperCaseAndParsesEitherCase) {
  const GUID obex = ServiceGuid(kUuidObjectPush);
  EXPECT_EQ(GuidToText(obex), "{00001105-0000-1000-8000-00805F9B34FB}");
  GUID parsed{};
  EXPECT_TRUE(TextToGuid("{00001105-0000-1000-8000-00805f9b34fb}", parsed));
  EXPECT_EQ(parsed, obex);
  // Bytes of Data1 are stored little-endian.
  uint8_t first[4];
  std::memcpy(first, &parsed.Data1, 4);
  EXPECT_EQ(first[0], 0x05);
  EXPECT_EQ(first[1], 0x11);

  const GUID before = ServiceGuid(0x1101);
  for (const char* bad : {"", "00001105-0000-1000-8000-00805F9B34FB", "{00001105+0000-1000-8000-00805F9B34FB}",
                          "{00001105-0000-1000-8000-00805F9B34FB", "{0000110-50000-1000-8000-00805F9B34FB}"}) {
    GUID g = before;
    EXPECT_FALSE(TextToGuid(bad, g)) << bad;
    EXPECT_EQ(g, before) << bad;
  }
}

// Each binary value and text of a device key, of a wrong type or size,
// leaves the record's default.
TEST(DeviceRecord, BadValuesLeaveTheirDefaults) {
  const std::string path = std::string(kDevicesKey) + "\\" + AddressText(kAddr);
  SetRaw(HKEY_LOCAL_MACHINE, path, kDeviceName, REG_SZ, {'P', 'h', 'o', 'n', 'e', 0});        // wrong type
  SetRaw(HKEY_LOCAL_MACHINE, path, kDeviceClass, REG_BINARY, {0x00, 0x02});                     // 2 bytes
  SetRaw(HKEY_LOCAL_MACHINE, path, kDeviceFeatures, REG_DWORD, {1, 2, 3, 4});                   // wrong type
  SetRaw(HKEY_LOCAL_MACHINE, path, kDeviceLinkKey, REG_BINARY, std::vector<uint8_t>(15, 7));  // 15 bytes
  CDeviceRecord device(kAddr);
  ASSERT_EQ(device.Read(), ERROR_SUCCESS);
  EXPECT_EQ(device.name, "");
  EXPECT_EQ(device.devClass, DevClass{});
  EXPECT_EQ(device.features, Features{});
  EXPECT_FALSE(device.paired);
  EXPECT_FALSE(IsDevicePaired(kAddr));

  // A name longer than its 248-byte field is not read at all.
  SetRaw(HKEY_LOCAL_MACHINE, path, kDeviceName, REG_BINARY, std::vector<uint8_t>(300, 'x'));
  CDeviceRecord again(kAddr);
  again.Read();
  EXPECT_EQ(again.name, "");

  // A key name that is no address gives no address.
  EXPECT_FALSE(CDeviceRecord("not-an-address").HasAddress());
  EXPECT_TRUE(CDeviceRecord("00:0a:95:9d:68:16").HasAddress());
}

TEST(DeviceRecord, WritesAndReadsBackAndOnlyTheLinkKeyMakesItPaired) {
  CDeviceRecord device(kAddr);
  device.name = "Phone \xC3\xA9";
  device.devClass = kPhone;
  device.features = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(device.Write(), ERROR_SUCCESS);
  EXPECT_FALSE(IsDevicePaired(kAddr));  // everything but the key

  device.paired = true;
  device.linkKey.fill(0x5A);
  device.Write();
  EXPECT_TRUE(IsDevicePaired(kAddr));
  CDeviceRecord back(kAddr);
  ASSERT_EQ(back.Read(), ERROR_SUCCESS);
  EXPECT_EQ(back.name, device.name);
  EXPECT_EQ(back.devClass, kPhone);
  EXPECT_EQ(back.features, device.features);
  EXPECT_EQ(back.linkKey, device.linkKey);

  back.paired = false;  // writing an unpaired record deletes the key
  back.Write();
  EXPECT_FALSE(IsDevicePaired(kAddr));
}

TEST(DeviceServiceRecord, SecurityAndDefaultReadAsZeroWhenMissing) {
  CDeviceServiceRecord service(kAddr, "0001");
  service.serviceName = "Serial";
  service.uuid = kUuidSerialPort;
  service.security = 9;
  service.defaultConnection = 1;
  ASSERT_EQ(service.Write(), ERROR_SUCCESS);
  HKEY key = Create(HKEY_LOCAL_MACHINE, service.Path());
  RegDeleteValueA(key, kServiceSecurity);
  RegDeleteValueA(key, kDefaultConnection);
  RegCloseKey(key);
  service.Read();
  EXPECT_EQ(service.serviceName, "Serial");
  EXPECT_EQ(service.uuid, kUuidSerialPort);
  EXPECT_EQ(service.security, 0u);
  EXPECT_EQ(service.defaultConnection, 0u);
}

TEST(AppRecord, ValuesAreWrittenInOrderAndTypedRecordsFindTheirKey) {
  CLanAppRecord lan;
  lan.SetSubkey("LAN");
  EXPECT_EQ(lan.autoconnect, 1u);  // a new record
  lan.name = "Network Access";
  lan.SetGuid(ServiceGuid(kUuidLanAccess));
  lan.comPortNumber = 4;
  lan.userInstalled = 1;
  lan.userName = "me";
  lan.password = "secret";
  lan.rasConnection = "ras";
  ASSERT_EQ(lan.Write(), ERROR_SUCCESS);

  HKEY key = Create(HKEY_CURRENT_USER, lan.Path());
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  EXPECT_EQ(names, (std::vector<std::string>{"UUID", "Authorization", "Authentication", "Encryption", "SecurityId",
                                             "Name", "GUID", "StatusDll", "PropertiesDll", "ComPortNumber",
                                             "UserInstalled", "UserName", "Password", "Autoconnect",
                                             "RasConnection"}));

  // Read without a name: the first application of its UUID.
  CLanAppRecord found;
  ASSERT_EQ(found.Read(), ERROR_SUCCESS);
  EXPECT_EQ(found.Subkey(), "LAN");
  EXPECT_TRUE(found.Equals(lan));
  EXPECT_EQ(found.guid, ServiceGuid(kUuidLanAccess));
  COppAppRecord none;
  EXPECT_EQ(none.Read(), ERROR_FILE_NOT_FOUND);

  CLanAppRecord copy;
  copy.CopyFrom(found);
  EXPECT_TRUE(copy.Equals(found));
  copy.password = "other";
  EXPECT_FALSE(copy.Equals(found));
}

TEST(AppRecord, CreateAppRecordPicksTheSubclassByUuid) {
  struct Case {
    uint32_t uuid;
    bool serial, dun, lan, opp;
  };
  for (const Case& c : {Case{0x1101, true, false, false, false}, Case{0x1111, true, false, false, false},
                        Case{0x1103, true, true, false, false}, Case{0x1102, true, false, true, false},
                        Case{0x1105, false, false, false, true}, Case{0x1106, false, false, false, false}}) {
    auto app = CreateAppRecord(c.uuid);
    EXPECT_EQ(app->Parent(), kConnectionsKey);
    EXPECT_EQ(app->uuid, c.uuid);
    EXPECT_EQ(dynamic_cast<CSerialAppRecord*>(app.get()) != nullptr, c.serial) << std::hex << c.uuid;
    EXPECT_EQ(dynamic_cast<CDunAppRecord*>(app.get()) != nullptr, c.dun) << std::hex << c.uuid;
    EXPECT_EQ(dynamic_cast<CLanAppRecord*>(app.get()) != nullptr, c.lan) << std::hex << c.uuid;
    EXPECT_EQ(dynamic_cast<COppAppRecord*>(app.get()) != nullptr, c.opp) << std::hex << c.uuid;
  }
}

TEST(Records, AKeyThatCannotBeOpenedLeavesTheDefaults) {
  CInstallRecord install;
  EXPECT_EQ(install.Read(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(install.startPort, 3u);
  CConnectionRecord missing("nothing here");
  EXPECT_EQ(missing.Read(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.App(), nullptr);
}

TEST(Records, NumberedSubkeysRunOutAfterThirtyOne) {
  for (int i = 0; i < 31; ++i) {
    CAppRecord app(0x1234);
    ASSERT_EQ(app.Write(), ERROR_SUCCESS) << i;
    char expected[8];
    std::snprintf(expected, sizeof expected, "%04d", i + 1);
    EXPECT_EQ(app.Subkey(), expected);
  }
  CAppRecord last(0x1234);
  EXPECT_NE(last.Write(), ERROR_SUCCESS);
  EXPECT_EQ(last.Subkey(), "");
}

TEST(ConnectionNames, TakenNamesGetACounterInAnyCase) {
  ASSERT_EQ(CreateConnection("Phone Serial Port", "Serial Port", 0x1101, kAddr, kPhone, "Phone", 0, 0, 0), 0);
  EXPECT_FALSE(IsConnectionNameFree("PHONE serial port"));
  EXPECT_TRUE(IsConnectionNameFree("Phone Serial Port(1)"));
  EXPECT_EQ(MakeUniqueConnectionName("Phone", "Serial Port", false), "Phone Serial Port(1)");
  CreateConnection("phone serial port(1)", "Serial Port", 0x1101, kAddr, kPhone, "Phone", 0, 0, 0);
  EXPECT_EQ(MakeUniqueConnectionName("Phone", "Serial Port", true), "Phone Serial Port(2)");

  // Names that are no key names are never free.
  for (const std::string& bad : {std::string(), std::string("a\\b"), std::string(260, 'x')})
    EXPECT_FALSE(IsConnectionNameFree(bad));

  char small[100];
  EXPECT_FALSE(MakeUniqueConnectionName("Phone", "Serial Port", small, sizeof small, true));
  char buffer[kConnectionNameBuffer];
  ASSERT_TRUE(MakeUniqueConnectionName("Phone", "Serial Port", buffer, sizeof buffer, true));
  EXPECT_STREQ(buffer, "Phone Serial Port(2)");
}

TEST(ConnectionNames, Utf8NamesAreCutAtACharacterAndLoseTheirBackslashes) {
  // Letter case of non-ASCII letters counts as the registry compares.
  CreateConnection("\xC3\x89" "cran OBEX", "OBEX", 0x1105, kAddr, kPhone, "x", 0, 0, 0);
  EXPECT_FALSE(IsConnectionNameFree("\xC3\xA9" "CRAN obex"));

  std::string longName;
  while (longName.size() < 400) longName += "\xE2\x82\xAC";  // 3-byte characters
  const std::string made = MakeUniqueConnectionName("a\\b" + longName, "App", true);
  EXPECT_EQ(made.find('\\'), std::string::npos);
  EXPECT_LT(made.size(), kConnectionNameBuffer);
  EXPECT_EQ(made.substr(0, 3), "a_b");
  // The device part stops at a whole character within 247 bytes.
  const size_t device = made.size() - std::string(" App").size();
  EXPECT_LE(device, 247u);
  EXPECT_EQ((device - 3) % 3, 0u);
  EXPECT_TRUE(IsConnectionNameFree(made));
}

TEST(CreateConnection, SerialPortCopiesTheNamedTemplateAndTheSecureFlag) {
  AddApplication("0001", 0x1101, "Serial Port", /*authentication=*/0, /*comPort=*/3);
  AddApplication("0002", 0x1101, "Bluetooth Serial Port 2", /*authentication=*/7, /*comPort=*/8);
  struct Case {
    const char* name;
    const char* app;
    uint32_t secure;
    const char *encryption, *authentication, *port;
  };
  for (const Case& c : {Case{"secure", "Bluetooth Serial Port 2", 1, "1", "1", "8"},
                        Case{"plain", "Bluetooth Serial Port 2", 0, "0", "7", "8"},
                        Case{"first", "Not registered", 0, "0", "0", "3"}}) {
    ASSERT_EQ(CreateConnection(c.name, c.app, 0x1101, kAddr, kPhone, "Phone", 1, 0, c.secure), 0) << c.name;
    EXPECT_EQ(Connection(c.name, "Encryption"), c.encryption) << c.name;
    EXPECT_EQ(Connection(c.name, "Authentication"), c.authentication) << c.name;
    EXPECT_EQ(Connection(c.name, "ComPortNumber"), c.port) << c.name;
    EXPECT_EQ(Connection(c.name, "Name"), c.app) << c.name;
    EXPECT_EQ(Connection(c.name, "UserInstalled"), "1") << c.name;
    EXPECT_EQ(Connection(c.name, "DefaultConnection"), "1") << c.name;
    EXPECT_EQ(Connection(c.name, "GUID"), "{00001101-0000-1000-8000-00805F9B34FB}") << c.name;
  }
  CConnectionRecord back("secure");
  ASSERT_EQ(back.Read(), ERROR_SUCCESS);
  EXPECT_EQ(back.address, kAddr);
  EXPECT_EQ(back.devClass, kPhone);
  EXPECT_EQ(back.deviceName, "Phone");
  ASSERT_NE(dynamic_cast<CSerialAppRecord*>(back.App()), nullptr);
  EXPECT_EQ(back.App()->Subkey(), "secure");
  EXPECT_TRUE(ConnectionExists(kAddr, "Bluetooth Serial Port 2", 0));
  EXPECT_FALSE(ConnectionExists(kAddr, "bluetooth serial port 2", 0));  // names compare exactly
  EXPECT_FALSE(ConnectionExists(BdAddr{1}, "Bluetooth Serial Port 2", 0));
}

TEST(CreateConnection, FileTransferNeverDefaultsAndObjectPushKeepsItsType) {
  AddApplication("ftp", 0x1106, "File Transfer");
  AddApplication("opp", 0x1105, "Object Push");
  CreateConnection("ftp", "File Transfer", 0x1106, kAddr, kPhone, "Phone", 1, 0, 0);
  EXPECT_EQ(Connection("ftp", "DefaultConnection"), "0");
  CreateConnection("opp", "Object Push", 0x1105, kAddr, kPhone, "Phone", 1, 2, 0);
  EXPECT_EQ(Connection("opp", "OPPType"), "2");
  EXPECT_EQ(Connection("opp", "DefaultConnection"), "1");
  EXPECT_TRUE(ConnectionExists(kAddr, "Object Push", 2));
  EXPECT_FALSE(ConnectionExists(kAddr, "Object Push", 0));
  EXPECT_EQ(FindAppNameByUuid(0x1105), "Object Push");
  EXPECT_EQ(FindAppNameByUuid(0xABCD1106), "File Transfer");  // low 16 bits
  EXPECT_EQ(FindAppNameByUuid(0x1101), "");
}

TEST(CreateConnection, WithoutAnApplicationTheConnectionCarriesUuidZero) {
  std::string written;
  ASSERT_EQ(CreateConnection("Phone Headset", "Headset", 0x1108, kAddr, kPhone, "Phone", 0, 0, 0, &written), 0);
  EXPECT_EQ(written, "Phone Headset");
  EXPECT_EQ(Connection(written, "UUID"), "0");
  EXPECT_EQ(Connection(written, "Name"), "Headset");
  CConnectionRecord back(written);
  back.Read();
  EXPECT_EQ(back.App()->guid, GUID{});

  // A taken name, and a name that is no key name, become unique ones.
  CreateConnection("Phone Headset", "Headset", 0x1108, kAddr, kPhone, "Phone", 0, 0, 0, &written);
  EXPECT_EQ(written, "Phone Headset(1)");
  CreateConnection("..\\escape", "Headset", 0x1108, kAddr, kPhone, "Phone", 0, 0, 0, &written);
  EXPECT_EQ(written, "Phone Headset(2)");
}

// Two processes create connections of one name at the same time: every one
// is written, each under a name of its own.
TEST(ConnectionsAcrossProcesses, SameNameAtOnceLosesNothing) {
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  char path[4096];
  const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
  ASSERT_GT(n, 0);
  path[n] = 0;
  auto child = [&](int writer) {
    return "BTSTORE_WRITER=" + std::to_string(writer) + " " + path +
           " --gtest_filter=ConnectionsAcrossProcesses.Writer >/dev/null 2>&1";
  };
  const std::string command = "(" + child(1) + ") & (" + child(2) + ") & wait; echo done";
  ASSERT_EQ(suite::test::RunCommand(command), "done\n");

  std::set<std::string> names;
  std::set<std::pair<int, int>> written;
  CRegKeyEnum connections(kConnectionsKey, HKEY_CURRENT_USER);
  std::string name;
  while (connections.Next(name)) {
    CConnectionRecord record(name);
    ASSERT_EQ(record.Read(), ERROR_SUCCESS);
    names.insert(name);
    written.insert({record.address[0], record.address[5]});
    EXPECT_EQ(record.App()->name, "Serial Port");
  }
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(written.size(), 40u);
  EXPECT_TRUE(names.count("Phone Serial Port"));
  EXPECT_TRUE(names.count("Phone Serial Port(39)"));
}

// The writer side of the test above, run only as its child.
TEST(ConnectionsAcrossProcesses, Writer) {
  const char* writer = std::getenv("BTSTORE_WRITER");
  if (!writer) GTEST_SKIP() << "run by SameNameAtOnceLosesNothing";
  for (int i = 0; i < 20; ++i) {
    const BdAddr address{static_cast<uint8_t>(std::atoi(writer)), 0, 0, 0, 0, static_cast<uint8_t>(i)};
    ASSERT_EQ(CreateConnection("Phone Serial Port", "Serial Port", 0x1101, address, kPhone, "Phone", 0, 0, 0), 0);
  }
}
