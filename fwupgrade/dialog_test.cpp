// Quorn driven as a person would: the dialog's controls and states,
// Browse, Start, the progress, the end of a download, Cancel, and the
// refusals before a start.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "BtIf.h"
#include "Fennic.h"
#include "commdlg.h"
#include "radio_firmware.h"
#include "suite/driver.h"
#include "suite/file_dialogs.h"
#include "suite/menus.h"
#include "suite/message_boxes.h"
#include "suite/modules.h"
#include "suite/power.h"
#include "test_fixture.h"
#include "world.h"

namespace quorntest {
namespace {

constexpr const char* kPrompt = "Select DFU file and click on Start button to start download";
constexpr const char* kComplete = "Device Firmware Upgrade Complete";

uint16_t RadioVersion() {
  CBtIf radio;
  DEV_VER_INFO info{};
  return radio.GetLocalDeviceVersionInfo(&info) ? info.firmware_version : 0;
}

bool IdleState(const Program& p) {
  return p.Text(IDC_PROMPT) == kPrompt && p.Text(IDCANCEL) == "&Exit" && p.Enabled(IDOK) && p.Enabled(IDC_BROWSE) &&
         !p.ReadOnly(IDC_FILENAME);
}

class Quorn : public ::testing::Test {
 protected:
  // Types the path, clicks Start and answers the box that follows, if any.
  std::string StartWith(const std::string& path) {
    program_.TypeFileName(path);
    program_.Click(IDOK);
    return suite::ui::OpenMessageBox() ? AnswerMessageBox() : "";
  }
  bool WaitForStatus(const std::string& status) {
    return suite::driver::WaitUntil([&] { return program_.Text(IDC_STATUS) == status; }, 60000);
  }
  Program program_;
};

TEST_F(Quorn, OpensIdleWithTheStoredFileAndEveryControl) {
  StoreFileName("/firmware/radio 2.dfu");
  ASSERT_TRUE(program_.Start()) << Screen();
  const HWND dialog = program_.Dialog();
  ASSERT_NE(dialog, nullptr) << Screen();
  EXPECT_TRUE(IdleState(program_)) << Screen();
  EXPECT_EQ(program_.Text(IDC_FILE_LABEL), "File Name");
  EXPECT_EQ(program_.Text(IDC_FILENAME), "/firmware/radio 2.dfu");
  EXPECT_EQ(program_.Text(IDC_BROWSE), "&Browse...");
  EXPECT_EQ(program_.Text(IDC_PROGRESS_LABEL), "Progress:");
  EXPECT_EQ(program_.Text(IDC_STATUS_LABEL), "Download Status:");
  EXPECT_EQ(program_.Text(IDC_STATUS), "Not Started");
  EXPECT_TRUE(program_.ReadOnly(IDC_STATUS));
  EXPECT_EQ(program_.Text(IDOK), "&Start");
  EXPECT_TRUE(suite::ui::MessageBoxes().empty()) << "the engine loaded";

  // The icon, big (1) and small (0), and the one a minimised dialog is dragged by.
  const HICON icon = reinterpret_cast<HICON>(::SendMessageA(dialog, WM_GETICON, 1, 0));
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(dialog, WM_GETICON, 0, 0)), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0)), icon);

  // The system menu ends with a separator and the About entry, which opens
  // dialog 100.
  ASSERT_TRUE(suite::menus::OpenSystemMenu(dialog));
  ASSERT_TRUE(suite::driver::WaitUntil([] { return suite::menus::Current().has_value(); }));
  const auto items = suite::menus::Current()->items;
  ASSERT_GE(items.size(), 2u);
  EXPECT_TRUE(items[items.size() - 2].separator);
  EXPECT_EQ(items.back().text, "&About Quorn...");
  EXPECT_EQ(items.back().id, UINT{IDM_ABOUTBOX});
  ASSERT_TRUE(suite::menus::Choose(IDM_ABOUTBOX));
  const HWND about = suite::driver::WaitForWindow({.title = "About Quorn"});
  ASSERT_NE(about, nullptr) << Screen();
  EXPECT_NE(suite::driver::Find({.title = "Quorn Version 1.0", .within = about}), nullptr) << Screen();
  ASSERT_TRUE(suite::driver::ClickButton(about, IDOK));
  EXPECT_TRUE(suite::driver::WaitUntil([] { return !suite::driver::FindWindowByTitle("About Quorn"); }));

  // Exit closes the program.
  program_.Click(IDCANCEL);
  EXPECT_TRUE(program_.Ended(60000));
}

TEST_F(Quorn, AStoredFileNameTooLongForTheEditIsLeftOutNotCut) {
  StoreFileName("/" + std::string(259, 'b'));
  ASSERT_TRUE(program_.Start()) << Screen();
  EXPECT_EQ(program_.Text(IDC_FILENAME), "");
}

TEST_F(Quorn, BrowseStartWatchTheProgressAndFinish) {
  const std::string path = DfuFile("radio.dfu", 60000, 0x0321);
  ASSERT_TRUE(program_.Start()) << Screen();

  program_.Click(IDC_BROWSE);
  ASSERT_TRUE(suite::driver::WaitUntil([] { return suite::file_dialogs::Current().has_value(); })) << Screen();
  const auto request = *suite::file_dialogs::Current();
  EXPECT_FALSE(request.save);
  const std::vector<std::pair<std::string, std::string>> filters = {{"DFU Files (*.dfu)", "*.dfu"},
                                                                     {"All Files (*.*)", "*.*"}};
  EXPECT_EQ(request.filters, filters);
  EXPECT_EQ(request.flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON),
            DWORD{OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON});
  EXPECT_FALSE(suite::file_dialogs::Answer(fennic::test::ScratchPath("none.dfu"))) << "must exist";
  ASSERT_TRUE(suite::file_dialogs::Answer(path));
  ASSERT_TRUE(suite::driver::WaitUntil([&] { return program_.Text(IDC_FILENAME) == path; })) << Screen();

  program_.Click(IDOK);
  ASSERT_TRUE(WaitForStatus("Transfer")) << Screen();
  EXPECT_EQ(StoredFileName(), path);
  EXPECT_EQ(program_.Text(IDC_PROMPT), "Download process started");
  EXPECT_EQ(program_.Text(IDCANCEL), "&Cancel");
  EXPECT_FALSE(program_.Enabled(IDOK));
  EXPECT_FALSE(program_.Enabled(IDC_BROWSE));
  EXPECT_TRUE(program_.ReadOnly(IDC_FILENAME));
  // The bar moves with the engine's position, over its total.
  ASSERT_TRUE(suite::driver::WaitUntil([&] { return program_.Progress().pos > 0; })) << Screen();
  EXPECT_EQ(program_.Progress().high, 60000);
  EXPECT_LT(program_.Progress().pos, 60000) << "still running";

  // A suspend is refused while the download runs, when the request lets
  // the user be asked.
  const HWND dialog = program_.Dialog();
  EXPECT_EQ(::SendMessageA(dialog, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 1), LRESULT{BROADCAST_QUERY_DENY});
  EXPECT_EQ(::SendMessageA(dialog, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), TRUE);
  EXPECT_EQ(::SendMessageA(dialog, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 1), TRUE);

  const HWND done = suite::driver::WaitForWindow({.title = kComplete}, 120000);
  ASSERT_NE(done, nullptr) << Screen();
  EXPECT_EQ(suite::driver::TextOf(suite::driver::FindControl(done, IDC_COMPLETE_TEXT)), kComplete);
  EXPECT_EQ(program_.Progress().pos, 60000);
  ASSERT_TRUE(suite::driver::ClickButton(done, IDOK));
  ASSERT_TRUE(WaitForStatus("Done")) << Screen();
  EXPECT_TRUE(IdleState(program_)) << Screen();
  EXPECT_EQ(StoredDontShowAgain(), 0u) << "the box was left unticked";
  EXPECT_EQ(RadioVersion(), 0x0321);
  EXPECT_TRUE(suite::ui::MessageBoxes().empty()) << Screen();

  // Idle again, a suspend is let through.
  EXPECT_EQ(::SendMessageA(dialog, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 1), TRUE);
}

TEST_F(Quorn, DontShowAgainIsStoredAndThenHonoured) {
  ASSERT_TRUE(program_.Start()) << Screen();
  EXPECT_EQ(StartWith(DfuFile("first.dfu", 3000, 0x0201)), "");
  const HWND done = suite::driver::WaitForWindow({.title = kComplete}, 120000);
  ASSERT_NE(done, nullptr) << Screen();
  ASSERT_TRUE(suite::driver::Click(suite::driver::FindControl(done, IDC_DONT_SHOW_AGAIN)));
  suite::driver::Settle();
  ASSERT_TRUE(suite::driver::ClickButton(done, IDOK));
  ASSERT_TRUE(WaitForStatus("Done")) << Screen();
  EXPECT_EQ(StoredDontShowAgain(), 1u);

  // The next download ends without the dialog.
  ASSERT_TRUE(suite::driver::WaitUntil([] { return btworld::LocalRadioPresent(); }));
  EXPECT_EQ(StartWith(DfuFile("second.dfu", 3000, 0x0202)), "");
  ASSERT_TRUE(suite::driver::WaitUntil([&] { return IdleState(program_); }, 120000)) << Screen();
  EXPECT_EQ(program_.Text(IDC_STATUS), "Done");
  EXPECT_EQ(suite::driver::FindWindowByTitle(kComplete), nullptr);
  EXPECT_EQ(RadioVersion(), 0x0202);
}

TEST_F(Quorn, CancelInTheMiddleClosesAndKeepsTheOldFirmware) {
  ASSERT_TRUE(program_.Start()) << Screen();
  StartWith(DfuFile("radio.dfu", 200000, 0x0500));
  ASSERT_TRUE(suite::driver::WaitUntil([&] { return program_.Progress().pos > 0; })) << Screen();
  program_.Click(IDCANCEL);
  ASSERT_TRUE(program_.Ended(60000));
  ASSERT_TRUE(suite::driver::WaitUntil([] { return btworld::LocalRadioPresent(); }));
  EXPECT_EQ(RadioVersion(), 0x0100);
}

TEST_F(Quorn, AFailedDownloadIsToldAsAFailure) {
  btworld::Firmware radio = btworld::LocalFirmware();
  radio.failBlock = 2;
  btworld::SetLocalFirmware(radio);
  StoreDontShowAgain(0);
  ASSERT_TRUE(program_.Start()) << Screen();
  StartWith(DfuFile("radio.dfu", 10000, 0x0600));
  EXPECT_EQ(AnswerMessageBox(), "DFU failed: System Error, IOCTL failed.") << Screen();
  EXPECT_EQ(suite::ui::MessageBoxes().back().type & MB_ICONMASK, UINT{MB_ICONEXCLAMATION});
  EXPECT_EQ(program_.Text(IDC_STATUS), "Failed: System Error, IOCTL failed.");
  EXPECT_TRUE(IdleState(program_)) << Screen();
  EXPECT_EQ(suite::driver::FindWindowByTitle(kComplete), nullptr) << "never told complete";
  EXPECT_EQ(StoredDontShowAgain(), 0u);
  ASSERT_TRUE(suite::driver::WaitUntil([] { return btworld::LocalRadioPresent(); }));
  EXPECT_EQ(RadioVersion(), 0x0100);
}

TEST_F(Quorn, StartIsRefusedBeforeTheEngineRuns) {
  const std::string good = DfuFile("radio.dfu", 1000);
  std::filesystem::create_directory(fennic::test::ScratchPath("folder.dfu"));
  ASSERT_TRUE(program_.Start()) << Screen();

  // On battery power (an unknown AC status counts as plugged in).
  suite::power::Current().OnBattery(80);
  EXPECT_EQ(StartWith(good),
            "The Firmware upgrade cannot be performed while the computer is running on battery power.\n"
            "You must plug in your AC power supply and try again.");
  EXPECT_EQ(program_.Text(IDC_STATUS), "Not Started");
  EXPECT_EQ(StoredFileName(), "") << "nothing started, nothing stored";
  // An unknown AC line status passes the check (the missing file stops it).
  suite::power::Current().Set({255, 255, 255, 0, 0xFFFFFFFF, 0xFFFFFFFF});
  EXPECT_EQ(StartWith(fennic::test::ScratchPath("missing.dfu")), "File not found");
  suite::power::Current().OnMains();

  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"missing", fennic::test::ScratchPath("missing.dfu"), "File not found"},
      {"empty", "", "File not found"},
      {"259 characters", "/" + std::string(258, 'a'), "File not found"},
      {"260 characters", "/" + std::string(259, 'a'), "The file name is longer than 259 characters."},
      {"for another radio",
       fennic::test::WriteScratchFile("other.dfu", fennic::test::WithSuffix(fennic::test::RawImage(100),
                                                                            {.vendor = 0x1234})),
       "DFU start failed:  You are attempting to Flash this device with unsupported firmware.\n"
       "Please download the latest firmware from your device manufacturer and retry."},
      {"unreadable", fennic::test::ScratchPath("folder.dfu"), "DFU start failed:  Could not read the file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartWith(c.path), c.message) << Screen();
    EXPECT_EQ(program_.Text(IDC_STATUS), "Not Started");
    EXPECT_TRUE(IdleState(program_)) << Screen();
    // A long path is kept whole in the edit, not cut.
    EXPECT_EQ(program_.Text(IDC_FILENAME), c.path);
  }
}

// A stand-in engine whose answers a test scripts.
struct Script {
  int startCode = FENNIC_PENDING;
  DWORD state = FENNIC_STATE_TRANSFER, position = 0, total = 0, result = FENNIC_PENDING;
  int aborts = 0;
};
Script g_script;

int StandInStart(const char*, int) { return g_script.startCode; }
BOOL StandInStatus(DWORD* state, DWORD* position, DWORD* total, DWORD* result) {
  *state = g_script.state;
  *position = g_script.position;
  *total = g_script.total;
  *result = g_script.result;
  return TRUE;
}
void StandInAbort() { ++g_script.aborts; }

TEST_F(Quorn, FollowsTheEngineStatusAsItIsReported) {
  suite::modules::InProcessModule engine(
      "Fennic.DLL", {{"Fennic_Start", reinterpret_cast<void*>(&StandInStart)},
                     {"Fennic_GetStatus", reinterpret_cast<void*>(&StandInStatus)},
                     {"Fennic_Abort", reinterpret_cast<void*>(&StandInAbort)}});
  ASSERT_TRUE(program_.Start()) << Screen();
  const std::string path = DfuFile("radio.dfu", 100);

  // "Pending" counts as started; a total of 0 leaves the bar alone.
  EXPECT_EQ(StartWith(path), "");
  suite::driver::WaitUntil([] { return false; }, 600);
  EXPECT_EQ(program_.Text(IDCANCEL), "&Cancel");
  EXPECT_EQ(program_.Text(IDC_STATUS), "Transfer");
  EXPECT_EQ(program_.Progress().high, 100);
  EXPECT_EQ(program_.Progress().pos, 0);

  g_script.position = 30;
  g_script.total = 90;
  suite::driver::WaitUntil([] { return false; }, 500);
  EXPECT_EQ(program_.Progress().high, 90);
  EXPECT_EQ(program_.Progress().pos, 30);

  // A state past the table leaves the text as it was.
  g_script.state = 7;
  suite::driver::WaitUntil([] { return false; }, 500);
  EXPECT_EQ(program_.Text(IDC_STATUS), "Transfer");

  // A code the table does not know still ends the download as a failure.
  g_script.result = 99;
  EXPECT_EQ(AnswerMessageBox(), "DFU failed: Unknown error 99.");
  EXPECT_TRUE(IdleState(program_)) << Screen();
  EXPECT_EQ(g_script.aborts, 1);

  // A start code beyond the table is named.
  g_script = Script{.startCode = 42};
  EXPECT_EQ(StartWith(path), "DFU start failed:  Unknown error 42.");
}

TEST_F(Quorn, AnEngineThatCannotBeLoadedOrLacksAnExportIsToldAtStartAndAtStart) {
  {
    // A module file that is no library.
    const std::string folder = fennic::test::ScratchPath("modules");
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/libFennic.so") << "not a library";
    setenv("SUITE_MODULE_PATH", folder.c_str(), 1);
    Program program;
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(AnswerMessageBox(), "Could not load Fennic.DLL");
    ASSERT_TRUE(suite::driver::WaitUntil([&] { return program.Dialog() != nullptr; })) << Screen();
    program.TypeFileName(DfuFile("radio.dfu", 100));
    program.Click(IDOK);
    EXPECT_EQ(AnswerMessageBox(), "Could not load Fennic.DLL");
    EXPECT_EQ(program.Text(IDC_STATUS), "Not Started");
    unsetenv("SUITE_MODULE_PATH");
  }
  suite::modules::InProcessModule engine("Fennic.DLL", {{"Fennic_Start", reinterpret_cast<void*>(&StandInStart)},
                                                        {"Fennic_GetStatus", reinterpret_cast<void*>(&StandInStatus)}});
  ASSERT_TRUE(program_.Start());
  EXPECT_EQ(AnswerMessageBox(), "Bad Fennic.DLL");
  ASSERT_TRUE(suite::driver::WaitUntil([&] { return program_.Dialog() != nullptr; })) << Screen();
  EXPECT_EQ(StartWith(DfuFile("radio.dfu", 100)), "Bad Fennic.DLL");
  EXPECT_EQ(program_.Text(IDCANCEL), "&Exit");
}

}  // namespace
}  // namespace quorntest
