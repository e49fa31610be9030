// Start-up: the radio and stack server checks, the frame with its bars and
// log pane, the tray icon and its menu, minimising, and the configuration.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "EnumProcess.h"
#include "MainFrm.h"
#include "LogMessage.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/devices.h"
#include "suite/driver.h"
#include "suite/menus.h"
#include "suite/message_boxes.h"
#include "suite/trace.h"
#include "suite/tray.h"
#include "run_command.h"
#include "test_fixture.h"

namespace {

using namespace hidtest;
namespace driver = suite::driver;

constexpr const char* kNoRadio =
    "Local Bluetooth device does not exist, please insert it \n and restart Corvale Management.";
constexpr const char* kNoServer = "Halvern does not exist, please launch it \n and restart Corvale Management.";

// The stack servers this computer runs, for failure messages.
std::string RunningServers() {
  std::string out = "running:";
  CEnumProcess processes;
  PROCESSENTRY32 e{};
  for (BOOL more = processes.GetProcessFirst(&e); more; more = processes.GetProcessNext(&e))
    if (std::string(e.szExeFile) == "Halvern.exe") out += " " + std::to_string(e.th32ProcessID) + "/" + std::to_string(e.th32ParentProcessID);
  return out;
}

TEST(RadioCheck, QualifiesOnlyByACaseSensitivePrefixOfAPresentUsbDevice) {
  struct Case {
    const char* id;
    bool present;
    BOOL qualifies;
  };
  const Case cases[] = {
      {"USB\\VID_0A12&PID_0001\\5&2A3B&0&1", true, TRUE},
      {"USB\\VID_044e&PID_ffff\\6&1&0&2", true, TRUE},
      {"USB\\VID_0C10&PID_0000\\1", true, TRUE},
      // Upper-case hexadecimal where the table has lower case.
      {"USB\\VID_044E&PID_3001\\5&2A3B&0&1", true, FALSE},
      {"USB\\VID_0A12&PID_FFFF\\5&2A3B&0&1", true, FALSE},
      {"USB\\VID_0A12&PID_0002\\5&2A3B&0&1", true, FALSE},
      {"USB\\VID_0A12&PID_0001\\5&2A3B&0&9", false, FALSE},  // unplugged
  };
  for (const Case& c : cases) {
    for (const auto& d : suite::devices::List()) suite::devices::Remove(d.instanceId);
    InstallUsbDevice("USB\\ROOT_HUB20\\4&1", true);  // a device of the class that never qualifies
    InstallUsbDevice(c.id, c.present);
    EXPECT_EQ(CMainFrame::FindLocalRadio(), c.qualifies) << c.id;
  }
}

TEST(StackServerCheck, MatchesTheServerByNameIgnoringCase) {
  StackServer server;
  EXPECT_TRUE(CMainFrame::IsStackServerRunning("nowhere/Halvern.exe"));
  EXPECT_STREQ(CMainFrame::StackServerPath(), "Halvern.exe");  // no install key: the bare name
  SetInstallDir("/opt/tessary");
  EXPECT_STREQ(CMainFrame::StackServerPath(), "/opt/tessary/Halvern.exe");
}

TEST(StartUp, WithoutARadioTellsThePersonAndCloses) {
  SetInstallDir(ScratchDir());
  StackServer server;
  suite::ui::AnswerNextMessageBox(IDOK);
  Program program;
  EXPECT_FALSE(program.Start());
  EXPECT_TRUE(program.Ended(60000));
  const auto boxes = suite::ui::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kNoRadio);
  EXPECT_EQ(suite::ui::MessageBoxIconName(boxes[0].type), "exclamation");
}

TEST(StartUp, WithTheServerRunningStartsAtOnce) {
  InstallUsbDevice(kRadioId);
  SetInstallDir(ScratchDir());
  StackServer server;
  suite::trace::Capture trace("debug");
  const DWORD before = GetTickCount();
  Program program;
  ASSERT_TRUE(program.Start()) << Screen();
  EXPECT_LT(GetTickCount() - before, 2000u);
  EXPECT_TRUE(trace.Contains("Halvern is Running!"));
  EXPECT_TRUE(suite::ui::MessageBoxes().empty());
  EXPECT_TRUE(program.Stop());
}

TEST(StartUp, LaunchesAMissingServerAndWaitsForIt) {
  InstallUsbDevice(kRadioId);
  SetInstallDir(ScratchDir());
  PlaceStandIn(ScratchDir());
  const std::string pidFile = ScratchDir() + "/halvern.pid";
  setenv("HALVERN_PID_FILE", pidFile.c_str(), 1);
  const DWORD before = GetTickCount();
  Program program;
  const bool up = program.Start();
  StackServer::EndStarted(pidFile);
  ASSERT_TRUE(up) << Screen();
  // Nine scans two seconds apart found nothing; the launched one is seen.
  EXPECT_GE(GetTickCount() - before, 18000u);
  EXPECT_TRUE(std::filesystem::exists(pidFile));
  EXPECT_TRUE(suite::ui::MessageBoxes().empty());
  EXPECT_TRUE(program.Stop());
}

TEST(StartUp, AServerThatCannotBeLaunchedOrIsNeverSeenCloses) {
  struct Case {
    const char* what;
    bool placeProgram;  // a script: it runs as its interpreter, never as the server
    const char* icon;
  };
  for (const Case c : {Case{"missing", false, ""}, Case{"never_seen", true, "exclamation"}}) {
    SCOPED_TRACE(c.what);
    InstallUsbDevice(kRadioId);
    const std::string dir = ScratchDir() + "/" + c.what;
    std::filesystem::create_directories(dir);
    if (c.placeProgram) {
      std::ofstream(dir + "/Halvern.exe") << "#!/bin/sh\nexit 0\n";
      std::filesystem::permissions(dir + "/Halvern.exe", std::filesystem::perms::owner_all);
    }
    SetInstallDir(dir);
    suite::ui::ClearMessageBoxes();
    suite::ui::AnswerNextMessageBox(IDOK);
    Program program;
    EXPECT_FALSE(program.Start()) << RunningServers();
    EXPECT_TRUE(program.Ended(60000));
    const auto boxes = suite::ui::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNoServer);
    EXPECT_EQ(suite::ui::MessageBoxIconName(boxes[0].type), c.icon);
  }
}

class Started : public Computer {
 protected:
  void SetUp() override {
    Computer::SetUp();
    ASSERT_TRUE(program_.Start()) << Screen();
    frame_ = static_cast<CMainFrame*>(CWnd::FromHandlePermanent(program_.Frame()));
    ASSERT_NE(frame_, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(program_.Stop());
    Computer::TearDown();
  }
  Program program_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(Started, HiddenFrameWithItsBarsAndTheTrayIcon) {
  EXPECT_FALSE(::IsWindowVisible(program_.Frame()));
  EXPECT_EQ(driver::TextOf(program_.Frame()), "Corvale Management");
  EXPECT_STREQ(frame_->m_wndStatusBar.GetPaneText(0),
               "Press \"Inquire devices\" toolbar button to initiate inquiry or double click a device name to "
               "establish HID conneciton.");
  CToolBar& bar = frame_->m_wndToolBar;
  ASSERT_EQ(bar.GetCount(), 5);
  const UINT order[] = {ID_INQUIRE, ID_CONNECT, ID_DISCONNECT, ID_HID_SWITCH, ID_CONFIGURATION};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bar.GetItemID(i), order[i]);
  program_.OnUi([&] { frame_->SendMessage(WM_IDLEUPDATECMDUI, TRUE); });
  EXPECT_TRUE(bar.IsButtonEnabled(ID_INQUIRE));
  EXPECT_FALSE(bar.IsButtonEnabled(ID_CONNECT));  // no row chosen
  EXPECT_FALSE(bar.IsButtonEnabled(ID_DISCONNECT));
  EXPECT_FALSE(bar.IsButtonEnabled(ID_HID_SWITCH));
  EXPECT_TRUE(bar.IsButtonEnabled(ID_CONFIGURATION));
  EXPECT_STREQ(bar.GetToolTipText(ID_CONNECT), "Connect");

  const auto icon = suite::tray::Find(program_.List(), TRAY_ICON_ID);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->tip, "Corvale Management");
  EXPECT_EQ(icon->callbackMessage, static_cast<UINT>(WM_TRAY_NOTIFY));
}

TEST_F(Started, TrayMenuGreysByStateAndOpensAndExits) {
  ASSERT_TRUE(suite::tray::ClickIcon(program_.List(), TRAY_ICON_ID, suite::tray::Click::right));
  driver::Settle();
  auto menu = suite::menus::Current();
  ASSERT_TRUE(menu.has_value()) << Screen();
  auto describe = suite::menus::Describe(menu->items);
  ASSERT_GE(describe.size(), 4u);
  EXPECT_EQ(describe[0], "> &Open Host Manager") << ::testing::PrintToString(describe);  // the default item
  EXPECT_NE(describe[1].find("(grey)"), std::string::npos) << describe[1];  // no client has control
  ASSERT_TRUE(suite::menus::Choose(ID_OPEN_HOST_MANAGER));
  driver::Settle();
  EXPECT_TRUE(::IsWindowVisible(program_.Frame()));

  ASSERT_TRUE(suite::tray::ClickIcon(program_.List(), TRAY_ICON_ID, suite::tray::Click::right));
  driver::Settle();
  menu = suite::menus::Current();
  ASSERT_TRUE(menu.has_value());
  describe = suite::menus::Describe(menu->items);
  EXPECT_NE(describe[0].find("(grey)"), std::string::npos) << describe[0];  // the window is up
  suite::menus::Dismiss();
  driver::Settle();

  // Minimising hides: back to the notification area.
  ASSERT_TRUE(driver::ClickMinimize(program_.Frame()));
  EXPECT_FALSE(::IsWindowVisible(program_.Frame()));
  ASSERT_TRUE(suite::tray::ClickIcon(program_.List(), TRAY_ICON_ID, suite::tray::Click::double_));
  driver::Settle();
  EXPECT_TRUE(::IsWindowVisible(program_.Frame()));

  ASSERT_TRUE(suite::tray::ClickIcon(program_.List(), TRAY_ICON_ID, suite::tray::Click::right));
  driver::Settle();
  ASSERT_TRUE(suite::menus::Choose(ID_TRAY_EXIT));
  EXPECT_TRUE(program_.Ended(60000));
  EXPECT_FALSE(suite::tray::Find(nullptr, TRAY_ICON_ID).has_value());
}

TEST_F(Started, ConfigurationCallsTheMultiConnectionChangeOnlyOnAChange) {
  suite::trace::Capture trace("debug");
  program_.OnUi([&] { frame_->ShowWindow(SW_SHOW); });
  auto configure = [&](bool toggleMulti, bool toggleAuto) {
    ASSERT_TRUE(driver::ClickToolbarButton(frame_->m_wndToolBar.m_hWnd, ID_CONFIGURATION));
    HWND dialog = driver::FindDialog("Configuration");
    ASSERT_NE(dialog, nullptr) << Screen();
    if (toggleMulti) driver::ClickButton(dialog, IDC_MULTI_CONNECTION);
    if (toggleAuto) driver::ClickButton(dialog, IDC_AUTO_SWITCH);
    driver::ClickButton(dialog, IDOK);
    driver::Settle();
  };
  configure(false, true);
  EXPECT_EQ(trace.Count("MultiConnection()"), 0u);
  EXPECT_TRUE(trace.Contains("AutoSwitch = 1, g_bMultiConnection = 1"));
  configure(true, false);
  EXPECT_EQ(trace.Count("DisableMultiConnection()"), 1u);
  EXPECT_FALSE(g_bMultiConnection);
  configure(true, false);
  EXPECT_EQ(trace.Count("EnableMultiConnection()"), 1u);
  EXPECT_TRUE(g_bMultiConnection);
  EXPECT_TRUE(g_bAutoSwitch);
}

TEST_F(Started, TheAboutCommandShowsTheAboutBox) {
  ::PostMessageA(program_.Frame(), WM_COMMAND, ID_APP_ABOUT_PENDRY, 0);
  const HWND about = driver::WaitForWindow({.className = "#32770", .title = "About Corvale"}, 5000);
  ASSERT_NE(about, nullptr) << Screen();
  EXPECT_NE(driver::Find({.title = "Pendry Version 1.0", .within = about}), nullptr) << Screen();
  ASSERT_TRUE(driver::ClickButton(about, IDOK));
  driver::Settle();
  EXPECT_FALSE(::IsWindow(about));
}

// The program itself, on the wall clock in a process of its own: it comes
// up in the notification area and a termination request closes it the way
// "Exit" does.
TEST_F(Computer, TheProgramRunsOnItsOwnAndClosesOnATerminationRequest) {
  const std::string log = ScratchDir() + "/corvale.log";
  const std::string command = "cd '" + ScratchDir() + "' && SUITE_TRACE=1 timeout 60 '" CORVALE_PROGRAM
                              "' > /dev/null 2> '" + log + "' & echo $!";
  const int pid = std::atoi(suite::test::RunCommand(command).c_str());
  ASSERT_GT(pid, 0);
  auto logged = [&](const char* line) {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(line) != std::string::npos;
  };
  {
    suite::clock::BlockingRegion outside;
    for (int i = 0; i < 300 && !logged("Reinquiry timer = 60000"); ++i) usleep(100000);
  }
  ASSERT_TRUE(logged("Halvern is Running!"));
  ASSERT_TRUE(logged("Reinquiry timer = 60000"));
  kill(pid, SIGTERM);
  {
    suite::clock::BlockingRegion outside;
    for (int i = 0; i < 300 && !logged("Delete SDP Recored okay!"); ++i) usleep(100000);
  }
  EXPECT_TRUE(logged("View destruction!!"));
  EXPECT_TRUE(logged("Delete SDP Recored okay!"));
}

TEST(LogPane, ShiftAtStartSplitsSevenToThreeAndShowsTheTraceLines) {
  InstallUsbDevice(kRadioId);
  SetInstallDir(ScratchDir());
  StackServer server;
  driver::KeyDown(VK_SHIFT);
  Program program;
  ASSERT_TRUE(program.Start()) << Screen();
  driver::KeyUp(VK_SHIFT);
  EXPECT_TRUE(g_bLogPane);
  auto* frame = static_cast<CMainFrame*>(CWnd::FromHandlePermanent(program.Frame()));
  ASSERT_NE(frame, nullptr);
  auto* log = dynamic_cast<CLogMessage*>(frame->m_wndSplitter.GetPane(1, 0));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(frame->m_wndSplitter.GetPane(0, 0), static_cast<CWnd*>(program.View()));
  for (int height : {400, 700}) {
    program.OnUi([&] { frame->MoveWindow(0, 0, 600, height); });
    CRect client;
    ::GetClientRect(frame->m_wndSplitter.m_hWnd, &client);
    int top = 0, minimum = 0;
    frame->m_wndSplitter.GetRowInfo(0, top, minimum);
    CRect frameClient;
    ::GetClientRect(program.Frame(), &frameClient);
    EXPECT_EQ(top, std::max(frameClient.Height() * 7 / 10, 1)) << height;
  }
  program.OnUi([] { HidTrace("a line for the pane"); });
  const std::string text = driver::TextOf(log->m_RichEdit.m_hWnd);
  EXPECT_NE(text.find("Reinquiry timer = 60000"), std::string::npos) << text;
  EXPECT_NE(text.find("a line for the pane"), std::string::npos) << text;
  EXPECT_TRUE(program.Stop());
}

}  // namespace
