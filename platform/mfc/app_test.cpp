// The application object: its start through AfxWinMain, the command line
// handed to ParseParam, its settings key, and the module state.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "afxwin.h"
#include "suite/clock.h"
#include "suite/message_boxes.h"

namespace {

// A parser like the wizard's: it takes "addr:" switches itself and hands
// everything else to the standard parser.
class RecordingCommandLine : public CCommandLineInfo {
 public:
  struct Param {
    std::string text;
    bool flag, last;
    bool operator==(const Param&) const = default;
  };
  std::vector<Param> params;
  CString address;

  void ParseParam(LPCSTR param, BOOL flag, BOOL last) override {
    params.push_back({param, flag != FALSE, last != FALSE});
    if (flag && CString(param).Left(5).CompareNoCase("addr:") == 0) {
      address = CString(param).Mid(5);
      return;
    }
    CCommandLineInfo::ParseParam(param, flag, last);
  }
};

class CommandLineApp : public CWinApp {
 public:
  using CWinApp::CWinApp;
};

TEST(CommandLine, SplitsQuotesAndFlags) {
  using P = RecordingCommandLine::Param;
  struct Case {
    const char* line;
    std::vector<P> params;
  };
  const Case cases[] = {
      {"", {}},
      {"/addr:00:0A:11:22:33:44", {{"addr:00:0A:11:22:33:44", true, true}}},
      {"-uuid:4353 file.txt", {{"uuid:4353", true, false}, {"file.txt", false, true}}},
      {"\"C:\\My Files\\a b.txt\"  /p", {{"C:\\My Files\\a b.txt", false, false}, {"p", true, true}}},
      {"  spaced   out  ", {{"spaced", false, false}, {"out", false, true}}},
  };
  for (const Case& c : cases) {
    CommandLineApp app("CommandLine");
    app.m_lpCmdLine = c.line;
    RecordingCommandLine info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.params, c.params) << c.line;
  }
}

TEST(CommandLine, StandardParserTakesAFileAndPrintFlag) {
  CommandLineApp app("CommandLine");
  app.m_lpCmdLine = "/addr:01:02:03:04:05:06 report.txt";
  RecordingCommandLine info;
  app.ParseCommandLine(info);
  EXPECT_STREQ(info.address, "01:02:03:04:05:06");
  EXPECT_STREQ(info.m_strFileName, "report.txt");
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);

  app.m_lpCmdLine = "/p";
  RecordingCommandLine print;
  app.ParseCommandLine(print);
  EXPECT_EQ(print.m_nShellCommand, CCommandLineInfo::FilePrint);
}

class SettingsApp : public CWinApp {
 public:
  SettingsApp() : CWinApp("Corvale") {}
  bool exited = false;
  BOOL InitInstance() override {
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);
    WriteProfileInt("Settings", "Count", 3);
    WriteProfileString("Settings", "Name", "peer");
    return FALSE;  // no loop: ExitInstance at once
  }
  int ExitInstance() override {
    exited = true;
    return 7;
  }
};

TEST(WinApp, RunsInitInstanceAndKeepsSettingsUnderItsKey) {
  SettingsApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW), 7);
  EXPECT_TRUE(app.exited);
  EXPECT_EQ(app.m_nMaxMRU, 4u);
  EXPECT_EQ(app.GetProfileInt("Settings", "Count", 0), 3u);
  EXPECT_STREQ(app.GetProfileString("Settings", "Name"), "peer");
  EXPECT_EQ(app.GetProfileInt("Settings", "Missing", 42), 42u);

  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Local AppWizard-Generated Applications\\Corvale\\Settings", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(WinApp, MessageBoxGetsTheAppNameAndAnIconForItsButtons) {
  CommandLineApp app("Corvale Management");
  suite::ui::AnswerNextMessageBox(IDOK);
  suite::ui::AnswerNextMessageBox(IDNO);
  suite::ui::AnswerNextMessageBox(IDOK);
  EXPECT_EQ(AfxMessageBox("Plain"), IDOK);
  EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO), IDNO);
  EXPECT_EQ(AfxMessageBox(61450, MB_ICONINFORMATION), IDOK);
  const auto boxes = suite::ui::MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Corvale Management");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(boxes[1].answer, IDNO);
  EXPECT_EQ(boxes[2].text, "Acts as server.");
  EXPECT_EQ(boxes[2].type, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(boxes[2].owner, nullptr);
}

TEST(ModuleState, ManageStateSwitchesTheResourceModuleForItsScope) {
  HMODULE library = LoadLibraryA("ResourcesModule.dll");
  ASSERT_NE(library, nullptr);
  AFX_MODULE_STATE* program = AfxGetModuleState();
  AFX_MODULE_STATE libraryState;
  libraryState.m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(library);
  {
    AFX_MANAGE_STATE(&libraryState);
    EXPECT_EQ(AfxGetResourceHandle(), reinterpret_cast<HINSTANCE>(library));
    CString s;
    EXPECT_TRUE(s.LoadString(1));
    EXPECT_STREQ(s, "library string");
  }
  EXPECT_EQ(AfxGetModuleState(), program);
  EXPECT_EQ(AfxGetStaticModuleState(), program);  // this code is in the program
  FreeLibrary(library);
}

TEST(ModuleState, ALibrarysExportsReadTheLibrarysOwnResources) {
  HMODULE library = LoadLibraryA("ClassLibModule.dll");
  ASSERT_NE(library, nullptr);
  auto caption = reinterpret_cast<int (*)(char*, int)>(GetProcAddress(library, "ModuleCaption"));
  auto handle = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(library, "ModuleResourceHandle"));
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(handle, nullptr);
  char text[64] = {};
  EXPECT_EQ(caption(text, sizeof text), 17);
  EXPECT_STREQ(text, "Send To Bluetooth");
  EXPECT_EQ(handle(), reinterpret_cast<HINSTANCE>(library));
  // The program's state is untouched.
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  CString mine;
  EXPECT_TRUE(mine.LoadString(9509));
  EXPECT_STREQ(mine, "Connection Wizard");
  FreeLibrary(library);
}

// A termination request (SIGTERM) that arrives while the program is still
// starting, before its main window exists, is kept and closes that window
// as soon as there is one.
class ClosingFrame : public CFrameWnd {
 public:
  explicit ClosingFrame(int* closes) : closes_(closes) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) ++*closes_;
    return CFrameWnd::WindowProc(message, wParam, lParam);
  }

 private:
  int* closes_;
};

class SlowStartApp : public CWinApp {
 public:
  int closes = 0;
  bool keptUntilTheFrame = false;
  BOOL InitInstance() override {
    kill(getpid(), SIGTERM);
    for (int i = 0; i < 5000 && !AfxTerminationRequested(); ++i) usleep(1000);
    suite::clock::AdvanceBy(1000);  // start-up goes on for a while
    keptUntilTheFrame = AfxTerminationRequested() && closes == 0;
    auto* frame = new ClosingFrame(&closes);  // deletes itself with its window
    if (!frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100))) return FALSE;
    m_pMainWnd = frame;
    return TRUE;
  }
  int ExitInstance() override { return 0; }
};

TEST(WinApp, ATerminationRequestDuringStartUpClosesTheMainWindowOnceItExists) {
  AfxHandleTerminationRequests();
  SlowStartApp app;
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW), 0) << "the close ended the program";
  EXPECT_TRUE(app.keptUntilTheFrame);
  EXPECT_EQ(app.closes, 1);
  EXPECT_FALSE(AfxTerminationRequested());
  EXPECT_EQ(app.m_pMainWnd, nullptr);

  // Later requests close the window of the day just the same.
  SlowStartApp again;
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW), 0);
  EXPECT_EQ(again.closes, 1);
}

}  // namespace
