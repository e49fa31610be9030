// bt-setup and suite-devices run as a person runs them, on both Windows
// families: install, list, remove, list again; what the tree shows; two
// installations at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run_command.h"

namespace {

using suite::test::RunCommand;
using testing::HasSubstr;
using testing::Not;

// What it printed (standard error too), and "exit=N".
std::string RunProgram(const std::string& program, const std::string& arguments) {
  return RunCommand(program + " " + arguments + " 2>&1; echo exit=$?");
}
std::string BtSetup(const std::string& arguments) { return RunProgram(BT_SETUP, arguments); }

class DevSetup : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("SUITE_WINDOWS_VERSION", GetParam(), 1);
    // The 98/ME way waits seconds after each command: on virtual time here.
    setenv("SUITE_CLOCK", "virtual", 1);
  }
  bool nt() const { return std::string(GetParam()) == "XP"; }
};

TEST_P(DevSetup, InstallListRemoveListAgain) {
  EXPECT_EQ(BtSetup("install ports 2"), "COM1\nCOM2\ninstall ports: done\nexit=0\n");
  EXPECT_THAT(BtSetup("install modem 'Dial-up Modem' COM2"), HasSubstr("install modem: done\nexit=0"));
  const std::string listed = BtSetup("list");
  EXPECT_THAT(listed, HasSubstr("COM2    modem  Dial-up Modem (BLUETOOTH_BUS\\BLUETOOTHMODEM)"));
  EXPECT_THAT(listed, HasSubstr("COM1    port   Bluetooth Communications Port"));
  EXPECT_THAT(listed, HasSubstr("exit=0"));

  EXPECT_THAT(BtSetup("install lan"), HasSubstr("exit=0"));
  const std::string tree = RunProgram(SUITE_DEVICES, "");
  EXPECT_THAT(tree, HasSubstr("[Net] Bluetooth LAN Access Server Driver"));
  EXPECT_THAT(tree, HasSubstr("service Nemora"));
  EXPECT_THAT(tree, HasSubstr("[Ports] Bluetooth Communications Port"));
  EXPECT_THAT(tree, HasSubstr("COM2  (started)"));

  EXPECT_THAT(BtSetup("remove modem 'Dial-up Modem' COM2"), HasSubstr("exit=0"));
  if (nt()) {
    EXPECT_THAT(BtSetup("remove port 0"), HasSubstr("exit=0"));
  } else {
    EXPECT_THAT(BtSetup("remove port 0"), HasSubstr("exit=0"));
    EXPECT_THAT(BtSetup("remove port 1"), HasSubstr("exit=0"));
  }
  EXPECT_THAT(BtSetup("remove lan"), HasSubstr("exit=0"));
  EXPECT_EQ(BtSetup("list"), "no serial ports or modems\nexit=0\n");
  const std::string empty = RunProgram(SUITE_DEVICES, "--json");
  EXPECT_THAT(empty, Not(HasSubstr("Ports")));
  EXPECT_THAT(empty, Not(HasSubstr("Nemora")));
}

TEST_P(DevSetup, ResultsAreSaidInWordsAndGiveTheExitCode) {
  EXPECT_THAT(BtSetup("install modem Lonely COM9"), HasSubstr(nt() ? "install modem: failed" : "modem installer reported -2"));
  EXPECT_THAT(BtSetup("install modem Lonely COM9"), HasSubstr("exit=1"));
  EXPECT_THAT(BtSetup("install ports 0"), HasSubstr("exit=2"));
  EXPECT_THAT(BtSetup("install modem Lonely LPT1"), HasSubstr("exit=2"));
  EXPECT_THAT(BtSetup("frobnicate"), HasSubstr("usage: bt-setup"));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, DevSetup, testing::Values("XP", "ME"));

TEST(DevSetupAtOnce, TwoInstallationsAtOnceGetDistinctPortNames) {
  setenv("SUITE_WINDOWS_VERSION", "XP", 1);
  RunCommand("(" BT_SETUP " install ports 3 & " BT_SETUP " install ports 3 & wait) >/dev/null 2>&1");
  const std::string listed = BtSetup("list");
  for (const char* com : {"COM1 ", "COM2 ", "COM3 ", "COM4 ", "COM5 ", "COM6 "}) EXPECT_THAT(listed, HasSubstr(com));
  EXPECT_THAT(listed, Not(HasSubstr("COM7 ")));
}

TEST(DevSetupTree, JsonNamesEachNodeWithItsParentAndEscapesTexts) {
  setenv("SUITE_WINDOWS_VERSION", "XP", 1);
  ASSERT_THAT(BtSetup("install kernel"), HasSubstr("exit=0"));
  ASSERT_THAT(BtSetup("install port"), HasSubstr("exit=0"));
  ASSERT_THAT(BtSetup("install modem 'Say \"hi\"' COM1"), HasSubstr("exit=0"));
  const std::string json = RunProgram(SUITE_DEVICES, "--json");
  EXPECT_THAT(json, HasSubstr(R"("class": "LegacyDriver", "description": "Bluetooth Protocol Stack")"));
  EXPECT_THAT(json, HasSubstr(R"("parent": "HTREE\\ROOT\\0")"));
  EXPECT_THAT(json, HasSubstr(R"("description": "Say \"hi\"")"));
  EXPECT_THAT(json, HasSubstr(R"("portName": "COM1")"));
}

}  // namespace
