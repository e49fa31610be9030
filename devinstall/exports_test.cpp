// Every export on both families: what reaches drossel_ins.dll on the NT
// family and which Wemble command runs on 98/ME, with the result each
// gives.
#include <functional>

#include "marquell_fixture.h"

namespace marquell_test {
namespace {

struct ExportCase {
  const char* name;
  std::function<int(Library&)> call;
  const char* ntCall;       // "" when the NT family calls nothing
  const char* win9xCommand;  // "" when 98/ME runs nothing
  int win9xResult;
};

const ExportCase kExports[] = {
    {"InstallPort",
     [](Library& m) {
       int com = 4, hw = -1;
       return m.InstallPort(kContext, &com, &hw);
     },
     R"(DROSSEL_InstallPort(ctx, "BLUETOOTH_BUS\BLUETOOTHPORT"))", "RunInstallPort COM4", 0},
    {"InstallPorts",
     [](Library& m) {
       int com[1], hw[1];
       return m.InstallPorts(kContext, kContext2, 1, 5, com, hw);
     },
     "DROSSEL_InstallPorts(ctx, ctx2, 1)", "RunInstallPort COM5", 0},
    {"RemovePort", [](Library& m) { return m.RemovePort(0, 5); },
     R"(DROSSEL_RemovePort("Bluetooth Communications Port"))", "RunRemovePort 5l", 0},
    {"InstallModem", [](Library& m) { return m.InstallModem(kContext, "Phone Modem", 3); },
     R"(DROSSEL_InstallModem(ctx, "Phone Modem", "COM3"))", "RunInstallModem Phone Modem COM3", 0},
    {"RemoveModem", [](Library& m) { return m.RemoveModem("Phone Modem", 3); },
     R"(DROSSEL_RemoveDevice("Phone Modem"))", "RunRemoveModem Phone Modem COM3", 0},
    {"InstallNDIS", [](Library& m) { return m.InstallNDIS(kContext); }, R"(DROSSEL_InstallDevice(ctx, "Nemora"))",
     "RunNetInstall", 0},
    {"RemoveNDIS", [](Library& m) { return m.RemoveNDIS(); }, R"(DROSSEL_RemoveDevice("Nemora"))", "RunNetRemove", 0},
    {"InstallKernel", [](Library& m) { return m.InstallKernel(kContext); },
     R"(DROSSEL_InstallServiceDriver(null, "Kestrin", "Bluetooth Protocol Stack", ctx, 1))", "", 0},
    {"RemoveKernel", [](Library& m) { return m.RemoveKernel(); }, R"(DROSSEL_RemoveServiceDriver("Kestrin"))", "", 0},
    {"InstallAudio", [](Library& m) { return m.InstallAudio(kContext); }, R"(DROSSEL_InstallDevice(ctx, "Pellow"))",
     "RunAudioInstall", 0},
    {"RemoveAudio", [](Library& m) { return m.RemoveAudio(); }, R"(DROSSEL_RemoveDevice("Pellow"))", "RunAudioRemove",
     0},
    {"RemoveDevice", [](Library& m) { return m.RemoveDevice("Gadget"); }, R"(DROSSEL_RemoveDevice("Gadget"))",
     "RunRemoveDevice Gadget", 0},
    {"CopyOemInfFile", [](Library& m) { return m.CopyOemInfFile("a.inf", "media", 2); },
     R"(DROSSEL_CopyOEMInfFile("a.inf", "media", 2))", "", 1},
};

// The export of drossel_ins.dll a call names.
std::string ExportOf(const char* call) { return std::string(call).substr(0, std::string(call).find('(')); }

TEST(MarquellExports, NtFamilyCallsTheInstallerLibraryAndMapsItsVerdict) {
  UseFamily(Family::nt);
  Library marquell;
  for (const ExportCase& c : kExports) {
    SCOPED_TRACE(c.name);
    for (int verdict : {1, 0}) {
      RecordingInstaller installer;
      installer.result = verdict;
      EXPECT_EQ(c.call(marquell), verdict ? MARQUELL_OK : MARQUELL_FAILED);
      EXPECT_EQ(installer.calls, std::vector<std::string>{c.ntCall});
    }
    // Without the export it needs, nothing is called and the call fails.
    RecordingInstaller lacking(ExportOf(c.ntCall));
    EXPECT_EQ(c.call(marquell), MARQUELL_FAILED);
    EXPECT_TRUE(lacking.calls.empty());
  }
}

TEST(MarquellExports, Win9xRunsWembleCommandsThroughRundll) {
  UseFamily(Family::win9x);
  UseRecordingWemble({"HwPortNumber=3", "ModemInstallResult=0", "AudioInstallResult=5"});
  // Nothing reaches drossel_ins.dll on this family.
  RecordingInstaller installer;
  Library marquell;
  size_t seen = 0;
  for (const ExportCase& c : kExports) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(marquell), c.win9xResult);
    const auto commands = WembleCommands();
    const std::vector<std::string> expected =
        *c.win9xCommand ? std::vector<std::string>{c.win9xCommand} : std::vector<std::string>{};
    EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<long>(seen), commands.end()), expected);
    seen = commands.size();
  }
  EXPECT_TRUE(installer.calls.empty());
}

}  // namespace
}  // namespace marquell_test
