// Installing, listing, removing and listing again with the stack's real
// installer libraries: drossel_ins.dll on the NT family, Wemble.dll through
// RUNDLL in a process of its own on 98/ME.
#include "marquell_fixture.h"
#include "suite/devices.h"

namespace marquell_test {
namespace {

std::vector<int> ListedComs(Library& m, bool modems = false) {
  std::vector<PortRecord> records(20);
  int count = 20;
  EXPECT_EQ((modems ? m.GetModems : m.GetPorts)(records.data(), &count), MARQUELL_OK);
  std::vector<int> coms;
  for (int i = 0; i < count; ++i) coms.push_back(records[static_cast<size_t>(i)].comNumber);
  return coms;
}

bool HasService(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Services\\" + name).c_str(), 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool HasDeviceWithService(const std::string& service) {
  for (const auto& d : suite::devices::List())
    if (d.service == service) return true;
  return false;
}

class MarquellInstallCycle : public testing::TestWithParam<Family> {
 protected:
  void SetUp() override { UseFamily(GetParam()); }
  bool nt() const { return GetParam() == Family::nt; }
};

TEST_P(MarquellInstallCycle, PortsAndAModemInstallListAndRemove) {
  Library m;
  int coms[2] = {}, hws[2] = {};
  ASSERT_EQ(m.InstallPorts(kContext, kContext2, 2, 1, coms, hws), MARQUELL_OK);
  EXPECT_THAT(coms, testing::ElementsAre(1, 2));
  int com = 0, hw = -1;
  if (nt()) {
    ASSERT_EQ(m.InstallPort(kContext, &com, &hw), MARQUELL_OK);
    EXPECT_EQ(com, 3);
  } else {
    com = 3;
    ASSERT_EQ(m.InstallPort(nullptr, &com, &hw), MARQUELL_OK);
    EXPECT_EQ(hw, 2) << "the third port of the family's numbering";
    // A name already taken is refused by the installer.
    int again = 3, hwAgain = -1;
    EXPECT_EQ(m.InstallPort(nullptr, &again, &hwAgain), MARQUELL_FAILED);
  }
  EXPECT_THAT(ListedComs(m), testing::UnorderedElementsAre(1, 2, 3));

  ASSERT_EQ(m.InstallModem(kContext, "Bluetooth Modem", 2), MARQUELL_OK);
  EXPECT_NE(m.InstallModem(kContext, "Nowhere Modem", 9), MARQUELL_OK) << "no such port";
  EXPECT_THAT(ListedComs(m, true), testing::ElementsAre(2));
  EXPECT_THAT(ListedComs(m), testing::ElementsAre(2, 1, 2, 3)) << "modems first";

  ASSERT_EQ(m.RemoveModem("Bluetooth Modem", 2), MARQUELL_OK);
  EXPECT_TRUE(ListedComs(m, true).empty());
  if (nt()) {
    ASSERT_EQ(m.RemovePort(0, 0), MARQUELL_OK);  // every Bluetooth port
  } else {
    for (unsigned port : {0u, 1u, 2u}) ASSERT_EQ(m.RemovePort(0, port), MARQUELL_OK);
  }
  EXPECT_TRUE(ListedComs(m).empty());
  EXPECT_FALSE(HasService("Tarrow"));

  // Nothing left over trips up a new installation: the names are free again.
  com = 1;
  ASSERT_EQ(m.InstallPort(kContext, &com, &hw), MARQUELL_OK);
  EXPECT_EQ(com, 1);
}

TEST_P(MarquellInstallCycle, LanDriverKernelAndAudioInstallAndRemove) {
  Library m;
  ASSERT_EQ(m.InstallNDIS(kContext), MARQUELL_OK);
  EXPECT_TRUE(HasService("Nemora"));
  EXPECT_TRUE(HasDeviceWithService("Nemora"));
  ASSERT_EQ(m.InstallAudio(kContext), MARQUELL_OK);
  EXPECT_TRUE(HasDeviceWithService("Pellow"));
  ASSERT_EQ(m.InstallKernel(kContext), MARQUELL_OK);
  EXPECT_EQ(HasService("Kestrin"), nt()) << "98/ME installs no kernel service";

  ASSERT_EQ(m.RemoveNDIS(), MARQUELL_OK);
  EXPECT_FALSE(HasService("Nemora"));
  EXPECT_FALSE(HasDeviceWithService("Nemora"));
  ASSERT_EQ(m.RemoveAudio(), MARQUELL_OK);
  EXPECT_FALSE(HasDeviceWithService("Pellow"));
  ASSERT_EQ(m.RemoveKernel(), MARQUELL_OK);
  EXPECT_FALSE(HasService("Kestrin"));
  EXPECT_FALSE(HasDeviceWithService("Kestrin"));
}

TEST_P(MarquellInstallCycle, APortNameTheMachineAlreadyUsesIsNotGivenAgain) {
  AddDevice("ACPI\\PNP0501\\0", "Ports", "Communications Port", "ACPI\\PNP0501", "COM1");
  Library m;
  int coms[1] = {}, hws[1] = {};
  ASSERT_EQ(m.InstallPorts(kContext, kContext2, 1, 1, coms, hws), MARQUELL_OK);
  EXPECT_EQ(coms[0], 2);
  int com = 1, hw = -1;
  if (!nt()) {
    EXPECT_EQ(m.InstallPort(nullptr, &com, &hw), MARQUELL_FAILED) << "COM1 asked for by number";
  }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, MarquellInstallCycle, testing::Values(Family::nt, Family::win9x), FamilyName);

}  // namespace
}  // namespace marquell_test
