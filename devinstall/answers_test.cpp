// Bad arguments, damaged answers from the installer libraries and the
// 98/ME port numbering.
#include <functional>

#include "marquell_fixture.h"

namespace marquell_test {
namespace {

class MarquellArguments : public testing::TestWithParam<Family> {};

TEST_P(MarquellArguments, NullAndOutOfRangeArgumentsAreRefusedBeforeAnyWork) {
  const bool nt = GetParam() == Family::nt;
  UseFamily(GetParam());
  UseRecordingWemble();
  RecordingInstaller installer;
  Library m;
  int com = 9, hw = 9, coms[2] = {}, hws[2] = {}, count = 1, other = 0;
  PortRecord record{};
  struct Case {
    const char* what;
    std::function<int()> call;
    int nt, win9x;
  } cases[] = {
      {"port without COM pointer", [&] { return m.InstallPort(kContext, nullptr, &hw); }, 2, 2},
      {"port without context", [&] { return m.InstallPort(nullptr, &com, &hw); }, 2, 1},
      {"port without hardware port pointer", [&] { return m.InstallPort(kContext, &other, nullptr); }, 1, 2},
      {"no ports", [&] { return m.InstallPorts(kContext, kContext2, 0, 1, coms, hws); }, 2, 2},
      {"negative count", [&] { return m.InstallPorts(kContext, kContext2, -1, 1, coms, hws); }, 2, 2},
      {"ports without array", [&] { return m.InstallPorts(kContext, kContext2, 1, 1, nullptr, hws); }, 2, 2},
      {"ports without second context", [&] { return m.InstallPorts(kContext, nullptr, 1, 1, coms, hws); }, 2, 1},
      {"ports without hardware array", [&] { return m.InstallPorts(kContext, kContext2, 1, 1, coms, nullptr); }, 1, 2},
      {"modem without name", [&] { return m.InstallModem(kContext, nullptr, 3); }, 2, 2},
      {"modem on COM0", [&] { return m.InstallModem(kContext, "Modem", 0); }, 2, 2},
      {"modem removal without name", [&] { return m.RemoveModem(nullptr, 3); }, 2, 2},
      {"device removal without name", [&] { return m.RemoveDevice(nullptr); }, 2, 2},
      {"LAN driver without context", [&] { return m.InstallNDIS(nullptr); }, 2, 0},
      {"kernel without context", [&] { return m.InstallKernel(nullptr); }, 2, 0},
      {"audio without context", [&] { return m.InstallAudio(nullptr); }, 2, 0},
      {"listing without array", [&] { return m.GetPorts(nullptr, &count); }, 2, 2},
      {"listing without count", [&] { return m.GetPorts(&record, nullptr); }, 2, 2},
      {"modems without count", [&] { return m.GetModems(&record, nullptr); }, 2, 2},
      {"negative capacity", [&] {
         count = -1;
         return m.GetModems(&record, &count);
       }, 2, 2},
  };
  for (const Case& c : cases) {
    installer.result = 0;  // a call that got through would fail with 1
    EXPECT_EQ(c.call(), nt ? c.nt : c.win9x) << c.what;
  }
  EXPECT_EQ(com, 9) << "a refused call leaves the COM number alone";
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, MarquellArguments, testing::Values(Family::nt, Family::win9x), FamilyName);

TEST(MarquellAnswers, OnlyAPortNameInRangeInTheAnswerIsAPort) {
  UseFamily(Family::nt);
  Library m;
  struct Case {
    std::string answer;
    int result, com;
  } cases[] = {
      {"COM7", 0, 7},
      {"installed as COM12", 0, 12},
      {"COM256", 0, 256},
      {"no port", 1, 0},
      {"COM", 1, 0},
      {"COM0", 1, 0},
      {"COM-3", 1, 0},
      {"COM257", 1, 0},
      {"COM99999999999999999999", 1, 0},
      {std::string(257, 'x') + "COM", 1, 0},  // fills the buffer, no NUL
      {std::string("\0COM5", 5), 1, 0},        // after the text's end
  };
  for (const Case& c : cases) {
    RecordingInstaller installer;
    installer.answer = c.answer;
    int com = 99, hw = 0;
    EXPECT_EQ(m.InstallPort(kContext, &com, &hw), c.result) << c.answer;
    EXPECT_EQ(com, c.com) << c.answer;
  }
}

TEST(MarquellAnswers, SeveralPortsAreReadStringByString) {
  UseFamily(Family::nt);
  Library m;
  struct Case {
    std::string answer;
    int count, result;
    std::vector<int> coms;
  } cases[] = {
      {std::string("COM3\0COM4\0", 10), 2, 0, {3, 4}},
      {std::string("port COM3\0then COM11\0", 21), 2, 0, {3, 11}},
      {std::string("COM3\0junk\0COM4\0", 15), 2, 1, {3, 0}},
      {"COM3COM4", 2, 1, {3, 0}},
      {std::string("COM3\0", 5), 3, 1, {3, 0, 0}},
  };
  for (const Case& c : cases) {
    RecordingInstaller installer;
    installer.answer = c.answer;
    std::vector<int> coms(static_cast<size_t>(c.count), -1), hws(static_cast<size_t>(c.count), -1);
    EXPECT_EQ(m.InstallPorts(kContext, kContext2, c.count, 1, coms.data(), hws.data()), c.result);
    EXPECT_EQ(coms, c.coms);
  }
}

TEST(MarquellAnswers, Win9xResultValuesAreDecimalTextAndMissingReadsAsMinus99) {
  UseFamily(Family::win9x);
  Library m;
  struct Case {
    std::vector<std::string> results;
    int port, hw, modem;
  } cases[] = {
      {{}, 1, -1, -99},
      {{"HwPortNumber=-1", "ModemInstallResult=4"}, 1, -1, 4},
      {{"HwPortNumber=abc", "ModemInstallResult=x"}, 1, -1, -99},
      {{"HwPortNumber=12", "ModemInstallResult=0"}, 0, 12, 0},
  };
  for (const Case& c : cases) {
    UseRecordingWemble(c.results);
    int com = 3, hw = -1;
    EXPECT_EQ(m.InstallPort(nullptr, &com, &hw), c.port);
    EXPECT_EQ(hw, c.hw);
    EXPECT_EQ(m.InstallModem(nullptr, "Modem", 3), c.modem);
  }
}

TEST(MarquellAnswers, Win9xAResultLeftByAnEarlierCommandIsNotTakenForANewOne) {
  UseFamily(Family::win9x);
  UseRecordingWemble({"HwPortNumber=6"});
  Library m;
  int com = 3, hw = -1;
  ASSERT_EQ(m.InstallPort(nullptr, &com, &hw), 0);
  UseRecordingWemble();  // this time Wemble reports nothing
  EXPECT_EQ(m.InstallPort(nullptr, &com, &hw), 1);
}

TEST(MarquellAnswers, Win9xNewPortsTakeTheFreeNumbersFromTheFirstOneAsked) {
  UseFamily(Family::win9x);
  AddDevice("ROOT\\TARROW\\0000", "Ports", "Bluetooth Communications Port", "Root\\Tarrow", "COM1");
  AddDevice("ACPI\\PNP0501\\0", "Ports", "Communications Port", "ACPI\\PNP0501", "COM2");
  AddDevice("ACPI\\PNP0501\\1", "Ports", "Communications Port", "ACPI\\PNP0501", "COM4");
  UseRecordingWemble({"HwPortNumber=1"});
  Library m;
  int coms[3] = {-1, -1, -1}, hws[3] = {-1, -1, -1};
  EXPECT_EQ(m.InstallPorts(nullptr, nullptr, 3, 2, coms, hws), 0);
  EXPECT_THAT(coms, testing::ElementsAre(3, 5, 6));
  EXPECT_THAT(WembleCommands(),
              testing::ElementsAre("RunInstallPort COM3", "RunInstallPort COM5", "RunInstallPort COM6"));
}

TEST(MarquellAnswers, Win9xStopsAtTheFirstPortThatFails) {
  UseFamily(Family::win9x);
  UseRecordingWemble({"HwPortNumber=-1"});
  Library m;
  int coms[2] = {-1, -1}, hws[2] = {-1, -1};
  EXPECT_EQ(m.InstallPorts(nullptr, nullptr, 2, 1, coms, hws), 1);
  EXPECT_THAT(coms, testing::ElementsAre(1, 0));
  EXPECT_EQ(WembleCommands().size(), 1u);
}

}  // namespace
}  // namespace marquell_test
