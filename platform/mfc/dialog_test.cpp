// Dialogs from the program's templates, driven as a person would: modal
// loops that nest, data exchange with check boxes and edits, the dialog
// keys, modeless dialogs, and message boxes answered while the
// user-interface thread waits in them.
#include <atomic>

#include "classlib_test_util.h"
#include "suite/message_boxes.h"
#include "testdata/classlib_test_ids.h"

namespace {

using classlib_test::Screen;
using classlib_test::UiThread;
namespace driver = suite::driver;

class ConfigDialog : public CDialog {
 public:
  explicit ConfigDialog(CWnd* parent = nullptr) : CDialog(IDD_CONFIG, parent) {
    MapControl(BN_CLICKED, IDC_NESTED, &ConfigDialog::OnNested);
    MapControl(BN_CLICKED, IDC_ASK, &ConfigDialog::OnAsk);
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Check(dx, IDC_AUTO_SWITCH, autoSwitch);
    DDX_Check(dx, IDC_MULTI, multi);
    DDX_Text(dx, IDC_NAME_EDIT, name);
  }
  void OnNested() {
    ConfigDialog inner(this);
    inner.nestedLevel = nestedLevel + 1;
    innerResult = static_cast<int>(inner.DoModal());
    results.push_back("inner");
  }
  void OnAsk() { answer = AfxMessageBox("Really?", MB_YESNO); }

  int autoSwitch = 0;
  int multi = 1;
  CString name = "";
  int nestedLevel = 0;
  std::atomic<int> innerResult{0};
  std::atomic<int> answer{0};
  std::vector<std::string> results;
};

// A user-interface thread that runs the dialog modally when asked.
class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = std::make_unique<UiThread>([] { return TRUE; });
    ui_->Start();
  }
  void TearDown() override { ui_->Stop(); }
  // Starts DoModal on the thread; `result_` is set when it returns.
  void Open() {
    result_ = 0;
    ui_->Run([this] {
      result_ = static_cast<int>(dialog_.DoModal());
      dialog_.results.push_back("outer");
    });
  }
  HWND DialogWindow() { return driver::FindDialog("Configuration"); }

  ConfigDialog dialog_;
  std::atomic<int> result_{0};
  std::unique_ptr<UiThread> ui_;
};

TEST_F(DialogFixture, ModalReturnsTheEndDialogCodeAndExchangesData) {
  Open();
  HWND dlg = DialogWindow();
  ASSERT_NE(dlg, nullptr) << Screen();
  EXPECT_EQ(result_, 0);  // still in the dialog's loop
  // The members went into the controls.
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_AUTO_SWITCH), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_MULTI), 1u);
  EXPECT_EQ(driver::TextOf(driver::FindControl(dlg, IDC_NAME_EDIT)), "");

  EXPECT_TRUE(driver::ClickButton(dlg, IDC_AUTO_SWITCH));
  EXPECT_TRUE(driver::ClickButton(dlg, IDC_MULTI));
  ASSERT_TRUE(driver::FocusOn(driver::FindControl(dlg, IDC_NAME_EDIT)));
  driver::TypeText("Peer-X");
  EXPECT_TRUE(driver::ClickButton(dlg, IDOK));
  EXPECT_EQ(result_, IDOK);
  EXPECT_EQ(dialog_.autoSwitch, 1);
  EXPECT_EQ(dialog_.multi, 0);
  EXPECT_STREQ(dialog_.name, "Peer-X");
  EXPECT_FALSE(::IsWindow(dlg));
}

TEST_F(DialogFixture, CancelLeavesTheMembersAlone) {
  Open();
  HWND dlg = DialogWindow();
  ASSERT_NE(dlg, nullptr) << Screen();
  driver::ClickButton(dlg, IDC_AUTO_SWITCH);
  driver::ClickButton(dlg, IDCANCEL);
  EXPECT_EQ(result_, IDCANCEL);
  EXPECT_EQ(dialog_.autoSwitch, 0);
}

TEST_F(DialogFixture, EnterAndEscapeAreOkAndCancel) {
  struct Case {
    BYTE key;
    int result;
  };
  for (const Case c : {Case{VK_RETURN, IDOK}, Case{VK_ESCAPE, IDCANCEL}}) {
    Open();
    HWND dlg = DialogWindow();
    ASSERT_NE(dlg, nullptr) << Screen();
    ASSERT_TRUE(driver::FocusOn(driver::FindControl(dlg, IDC_NAME_EDIT)));
    driver::PressKey(c.key);
    EXPECT_EQ(result_, c.result) << static_cast<int>(c.key) << "\n" << Screen();
  }
}

TEST_F(DialogFixture, ModalInsideModalEndsInnermostFirst) {
  Open();
  HWND outer = DialogWindow();
  ASSERT_NE(outer, nullptr);
  ASSERT_TRUE(driver::ClickButton(outer, IDC_NESTED));
  // Two dialogs of the same caption: the newest is on top and the outer
  // one is disabled under it.
  std::vector<HWND> both = driver::FindAll({.className = WC_DIALOG, .title = "Configuration"});
  ASSERT_EQ(both.size(), 2u) << Screen();
  HWND inner = both[0] == outer ? both[1] : both[0];
  EXPECT_FALSE(::IsWindowEnabled(outer));
  EXPECT_FALSE(driver::ClickButton(outer, IDOK));  // a person cannot reach it
  EXPECT_EQ(result_, 0);

  EXPECT_TRUE(driver::ClickButton(inner, IDCANCEL));
  EXPECT_EQ(dialog_.innerResult, IDCANCEL);
  EXPECT_EQ(result_, 0);
  EXPECT_TRUE(::IsWindowEnabled(outer));
  EXPECT_TRUE(driver::ClickButton(outer, IDOK));
  EXPECT_EQ(result_, IDOK);
  EXPECT_EQ(dialog_.results, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(DialogFixture, QuitInsideTheDialogEndsItAndReachesTheThreadsLoop) {
  Open();
  HWND dlg = DialogWindow();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(ui_->PostThreadMessage(WM_QUIT, 3, 0));
  EXPECT_EQ(WaitForSingleObject(ui_->m_hThread, 1000), WAIT_OBJECT_0);
  EXPECT_EQ(result_, -1);
  EXPECT_FALSE(::IsWindow(dlg));
  DWORD code = 0;
  GetExitCodeThread(ui_->m_hThread, &code);
  EXPECT_EQ(code, 3u);
}

TEST_F(DialogFixture, MessageBoxIsAnsweredWhileTheThreadWaitsInIt) {
  Open();
  HWND dlg = DialogWindow();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(driver::ClickButton(dlg, IDC_ASK));
  // The thread is in the box's loop now; the dialog is disabled under it.
  auto box = suite::ui::OpenMessageBox();
  ASSERT_TRUE(box.has_value()) << Screen();
  EXPECT_EQ(box->text, "Really?");
  EXPECT_EQ(box->owner, dlg);
  EXPECT_EQ(box->type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(::IsWindowEnabled(dlg));
  EXPECT_NE(Screen().find("Message box \"\" [question]\n  Really?\n  [ &Yes ] [ &No ]"), std::string::npos)
      << Screen();
  EXPECT_EQ(dialog_.answer, 0);

  EXPECT_TRUE(driver::AnswerMessageBox(IDYES, 1000));
  EXPECT_EQ(dialog_.answer, IDYES);
  EXPECT_FALSE(suite::ui::OpenMessageBox().has_value());
  EXPECT_TRUE(::IsWindowEnabled(dlg));
  EXPECT_EQ(suite::ui::MessageBoxes().back().answer, IDYES);
  driver::ClickButton(dlg, IDCANCEL);
  EXPECT_EQ(result_, IDCANCEL);
}

TEST_F(DialogFixture, TaskModalBoxWithoutOwnerDisablesTheThreadsWindows) {
  CWnd frame;
  ui_->Run([&] { frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr); });
  std::atomic<int> answer{0};
  ui_->Run([&] {
    answer = ::MessageBoxA(nullptr, "Local Bluetooth device does not exist", "Wizard",
                           MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL | MB_TOPMOST);
  });
  auto box = suite::ui::OpenMessageBox();
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->owner, nullptr);
  EXPECT_FALSE(::IsWindowEnabled(frame.m_hWnd));
  EXPECT_NE(Screen().find("Message box \"Wizard\" [exclamation] (topmost)"), std::string::npos) << Screen();
  // Enter presses the box's one button.
  driver::PressKey(VK_RETURN);
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(::IsWindowEnabled(frame.m_hWnd));
  ui_->Run([&] { frame.DestroyWindow(); });
}

TEST_F(DialogFixture, AnAnswerGivenBeforeTheBoxTakesTheNextOne) {
  suite::ui::AnswerNextMessageBox(IDNO);
  std::atomic<int> answer{0};
  ui_->Run([&] { answer = ::MessageBoxA(nullptr, "Replace?", "Send", MB_YESNO); });
  EXPECT_EQ(answer, IDNO);
  ASSERT_EQ(suite::ui::MessageBoxes().size(), 1u);
  EXPECT_EQ(suite::ui::MessageBoxes()[0].caption, "Send");
}

TEST_F(DialogFixture, ModelessDialogLeavesOtherWindowsUsable) {
  CWnd frame;
  ConfigDialog modeless;
  ui_->Run([&] {
    frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr);
    modeless.Create(IDD_CONFIG, &frame);
    modeless.ShowWindow(SW_SHOW);
  });
  HWND dlg = DialogWindow();
  ASSERT_EQ(dlg, modeless.m_hWnd) << Screen();
  EXPECT_TRUE(::IsWindowEnabled(frame.m_hWnd));
  EXPECT_EQ(::GetWindow(dlg, GW_OWNER), frame.m_hWnd);
  EXPECT_TRUE(driver::ClickButton(dlg, IDC_AUTO_SWITCH));
  EXPECT_TRUE(driver::ClickButton(dlg, IDOK));  // data taken, dialog hidden
  EXPECT_EQ(modeless.autoSwitch, 1);
  EXPECT_FALSE(::IsWindowVisible(dlg));
  ui_->Run([&] {
    modeless.DestroyWindow();
    frame.DestroyWindow();
  });
}

}  // namespace
