// The port and modem listings over fixture device trees: what is listed,
// in which order, what is skipped, and damaged trees.
#include <cstring>

#include "marquell_fixture.h"
#include "suite/devices.h"

namespace marquell_test {
namespace {

void SetValue(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

// A modem known only by "AttachedTo" in its class key (as 98/ME leave it).
void AddAttachedModem(const std::string& id, const std::string& description, const std::string& driver,
                      const std::string& classRoot, const std::string& port) {
  suite::devices::Device d;
  d.instanceId = id;
  d.className = "Modem";
  d.description = description;
  d.hardwareIds = {"BLUETOOTH_BUS\\BLUETOOTHMODEM"};
  d.driver = driver;
  ASSERT_TRUE(suite::devices::Install(d));
  SetValue(classRoot + "\\" + driver, "AttachedTo", port);
}

struct Listed {
  std::string description, hardwareId;
  int com;
  bool operator==(const Listed&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Listed& l) {
  return o << l.description << "|" << l.hardwareId << "|" << l.com;
}

std::vector<Listed> Records(const std::vector<PortRecord>& records, int count) {
  std::vector<Listed> out;
  for (int i = 0; i < count; ++i)
    out.push_back({records[static_cast<size_t>(i)].description, records[static_cast<size_t>(i)].hardwareId,
                   records[static_cast<size_t>(i)].comNumber});
  return out;
}

class MarquellListing : public testing::TestWithParam<Family> {
 protected:
  void SetUp() override { UseFamily(GetParam()); }
};

TEST_P(MarquellListing, ModemsComeFirstThenPortsWithTheirNames) {
  AddDevice("ROOT\\PORTS\\0000", "Ports", "Communications Port", "ACPI\\PNP0501", "COM1");
  AddDevice("BLUETOOTH_BUS\\BLUETOOTHPORT\\0000", "Ports", "Bluetooth Communications Port",
            "BLUETOOTH_BUS\\BLUETOOTHPORT", "COM5", "ROOT\\PORTS\\0000");
  AddDevice("ROOT\\MODEM\\0000", "Modem", "Phone Modem", "BLUETOOTH_BUS\\BLUETOOTHMODEM", "COM5");
  AddAttachedModem("ROOT\\MODEM\\0001", "Old Modem", "Modem\\0000", "System\\CurrentControlSet\\Services\\Class",
                   "COM6");
  AddAttachedModem("ROOT\\MODEM\\0002", "NT Modem", "{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0001",
                   "System\\CurrentControlSet\\Control\\Class", "COM7");
  Library m;
  std::vector<PortRecord> records(10);
  int count = 10;
  ASSERT_EQ(m.GetPorts(records.data(), &count), MARQUELL_OK);
  const std::vector<Listed> modems{{"Phone Modem", "BLUETOOTH_BUS\\BLUETOOTHMODEM", 5},
                                   {"Old Modem", "BLUETOOTH_BUS\\BLUETOOTHMODEM", 6},
                                   {"NT Modem", "BLUETOOTH_BUS\\BLUETOOTHMODEM", 7}};
  std::vector<Listed> all = modems;
  all.push_back({"Communications Port", "ACPI\\PNP0501", 1});
  all.push_back({"Bluetooth Communications Port", "BLUETOOTH_BUS\\BLUETOOTHPORT", 5});
  EXPECT_THAT(Records(records, count), testing::UnorderedElementsAreArray(all));
  // Modems first, whatever the tree's order.
  EXPECT_THAT(Records(records, 3), testing::UnorderedElementsAreArray(modems));
  // The rest of the array is zeroed.
  EXPECT_EQ(records[5].comNumber, 0);
  EXPECT_EQ(records[5].description[0], '\0');

  count = 10;
  ASSERT_EQ(m.GetModems(records.data(), &count), MARQUELL_OK);
  EXPECT_THAT(Records(records, count), testing::UnorderedElementsAreArray(modems));
}

TEST_P(MarquellListing, ATooSmallArrayGives3AndKeepsWhatFits) {
  AddDevice("ROOT\\MODEM\\0000", "Modem", "Phone Modem", "BLUETOOTH_BUS\\BLUETOOTHMODEM", "COM5");
  AddDevice("ROOT\\PORTS\\0000", "Ports", "Communications Port", "ACPI\\PNP0501", "COM1");
  Library m;
  std::vector<PortRecord> records(1);
  int count = 1;
  EXPECT_EQ(m.GetPorts(records.data(), &count), MARQUELL_MORE_DATA);
  EXPECT_THAT(Records(records, count), testing::ElementsAre(Listed{"Phone Modem", "BLUETOOTH_BUS\\BLUETOOTHMODEM", 5}));
  count = 0;
  EXPECT_EQ(m.GetModems(records.data(), &count), MARQUELL_MORE_DATA);
  EXPECT_EQ(count, 0);
}

TEST_P(MarquellListing, PortNamesThatAreNotComAndNodesWithoutClassAreSkipped) {
  struct Bad {
    const char* id;
    const char* className;
    const char* portName;
  } bad[] = {
      {"ROOT\\PORTS\\0001", "Ports", "LPT1"},   {"ROOT\\PORTS\\0002", "Ports", "COMX"},
      {"ROOT\\PORTS\\0003", "Ports", "COM0"},   {"ROOT\\PORTS\\0004", "Ports", "xCOM3"},
      {"ROOT\\PORTS\\0005", "Ports", "COM-2"},  {"ROOT\\PORTS\\0006", "", "COM8"},
      {"ROOT\\PORTS\\0007", "Ports", ""},       {"ROOT\\MODEM\\0001", "Modem", "COM"},
  };
  for (const Bad& b : bad) AddDevice(b.id, b.className, "Damaged", "ROOT\\X", b.portName);
  AddDevice("ROOT\\PORTS\\0000", "Ports", "Good Port", "ACPI\\PNP0501", "COM3");
  Library m;
  std::vector<PortRecord> records(10);
  int count = 10;
  ASSERT_EQ(m.GetPorts(records.data(), &count), MARQUELL_OK);
  EXPECT_THAT(Records(records, count), testing::ElementsAre(Listed{"Good Port", "ACPI\\PNP0501", 3}));
}

TEST_P(MarquellListing, ATreeWhoseParentsLoopIsWalkedToTheEndEachNodeOnce) {
  // Two nodes that name each other as parent, and one its own parent.
  AddDevice("ROOT\\PORTS\\0001", "Ports", "Loop A", "ROOT\\X", "COM4", "ROOT\\PORTS\\0002");
  AddDevice("ROOT\\PORTS\\0002", "Ports", "Loop B", "ROOT\\X", "COM5", "ROOT\\PORTS\\0001");
  AddDevice("ROOT\\PORTS\\0003", "Ports", "Self", "ROOT\\X", "COM6", "ROOT\\PORTS\\0003");
  AddDevice("ROOT\\BUS\\0000", "System", "Bus", "ROOT\\BUS", "");
  AddDevice("ROOT\\PORTS\\0000", "Ports", "Good Port", "ACPI\\PNP0501", "COM3", "ROOT\\BUS\\0000");
  AddDevice("ROOT\\PORTS\\0009", "Ports", "Sibling", "ACPI\\PNP0501", "COM9", "ROOT\\BUS\\0000");
  Library m;
  std::vector<PortRecord> records(10);
  int count = 10;
  ASSERT_EQ(m.GetPorts(records.data(), &count), MARQUELL_OK);
  EXPECT_THAT(Records(records, count),
              testing::UnorderedElementsAre(Listed{"Good Port", "ACPI\\PNP0501", 3}, Listed{"Sibling", "ACPI\\PNP0501", 9}));
}

TEST_P(MarquellListing, ALongDescriptionIsCutWithoutSplittingACharacter) {
  std::string name(258, 'a');
  name += "\xC3\xA9 and more";  // é straddles the last byte of the field
  AddDevice("ROOT\\PORTS\\0000", "Ports", name, "ACPI\\PNP0501", "COM3");
  Library m;
  std::vector<PortRecord> records(1);
  int count = 1;
  ASSERT_EQ(m.GetPorts(records.data(), &count), MARQUELL_OK);
  EXPECT_EQ(std::string(records[0].description), std::string(258, 'a'));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, MarquellListing, testing::Values(Family::nt, Family::win9x), FamilyName);

}  // namespace
}  // namespace marquell_test
