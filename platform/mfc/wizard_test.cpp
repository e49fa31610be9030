// A wizard of three pages driven end to end: the first page posts its
// buttons, the pairing page declines when no secure connection is asked
// for (passed over going forward and back), the header shows the page's
// title and subtitle, and the last page refuses to finish without a name.
#include <atomic>

#include "afxdlgs.h"
#include "classlib_test_util.h"
#include "suite/message_boxes.h"
#include "testdata/classlib_test_ids.h"

namespace {

using classlib_test::Screen;
using classlib_test::UiThread;
namespace driver = suite::driver;

// Written by the pages on the wizard's thread and read by the test body. It belongs to the
// fixture, so the values can still be checked after the pages are gone.
struct WizardState {
  int secure = 0;
  CString passKey;
  CString name;
  std::vector<std::string> visits;
};

class FirstPage : public CPropertyPage {
 public:
  // The flag is added after the base constructor has filled m_psp and before the sheet shows the
  // page; the secure connection test checks that the header is hidden here.
  explicit FirstPage(WizardState& s) : CPropertyPage(IDD_PAGE_FIRST), s_(s) { m_psp.dwFlags |= PSP_HIDEHEADER; }
  BOOL OnSetActive() override {
    s_.visits.push_back("first");
    // As the wizard's pages do: the buttons change through a posted message.
    GetParent()->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
  // One function serves both directions: it sets the check box from s_.secure when the page is
  // loaded and stores the box back when the page is left.
  void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, IDC_SECURE, s_.secure); }

 private:
  WizardState& s_;
};

class PairPage : public CPropertyPage {
 public:
  explicit PairPage(WizardState& s)
      : CPropertyPage(IDD_PAGE_PAIR, 0, IDS_HEADER_TITLE, IDS_HEADER_SUBTITLE), s_(s) {}
  BOOL OnSetActive() override {
    // Returns before the visit is recorded, so visits lists only the activations this page
    // accepted.
    if (!s_.secure) return FALSE;  // nothing to pair: the wizard passes over this page
    s_.visits.push_back("pair");
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_PASSKEY, s_.passKey); }

 private:
  WizardState& s_;
};

class LastPage : public CPropertyPage {
 public:
  explicit LastPage(WizardState& s) : CPropertyPage(IDD_PAGE_LAST, 0, IDS_HEADER_TITLE, 0), s_(s) {}
  BOOL OnSetActive() override {
    s_.visits.push_back("last");
    // Finish takes the place of Next on the last page, which the first test checks through the
    // visibility of both buttons.
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnWizardFinish() override {
    // Brings the edit control's text into s_.name; without it the check below would see the value
    // from the last exchange.
    UpdateData(TRUE);
    if (s_.name.IsEmpty()) {
      ::MessageBoxA(nullptr, "Enter a name for the connection.", "Connection Wizard", MB_OK | MB_ICONWARNING);
      // Puts the caret back in the empty field, so the text typed next becomes the name.
      GetDlgItem(IDC_CONNECTION_NAME)->SetFocus();
      return FALSE;  // stay
    }
    return TRUE;
  }
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_CONNECTION_NAME, s_.name); }

 private:
  WizardState& s_;
};

// The wizard runs modally on a thread of its own while the test body drives it from outside
// through window handles.
class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's only window: the wizard runs from InitInstance, and
    // the thread ends with it.
    ui_ = std::make_unique<UiThread>([this] {
      // Sheet and pages live on this lambda's stack. AddPage receives their addresses, so they
      // must stay in scope until DoModal returns.
      CPropertySheet sheet(IDS_WIZARD_CAPTION, nullptr, 0, nullptr, nullptr, nullptr);
      sheet.m_psh.dwFlags |= PSH_HEADER;
      FirstPage first(state_);
      PairPage pair(state_);
      LastPage last(state_);
      sheet.AddPage(&first);
      // The order of the AddPage calls is the order of the steps: first, pair, last.
      sheet.AddPage(&pair);
      sheet.AddPage(&last);
      sheet.SetWizardMode();
      ui_->m_pMainWnd = &sheet;
      result_ = static_cast<int>(sheet.DoModal());
      // Cleared before the sheet goes out of scope, so the thread object is not left pointing at a
      // dead window object.
      ui_->m_pMainWnd = nullptr;
      return FALSE;
    });
    ui_->Start();
    sheet_ = driver::FindDialog("Connection Wizard");
    ASSERT_NE(sheet_, nullptr) << Screen();
  }
  void TearDown() override {
    // A test that finished or cancelled the wizard has no window left. In the other cases Cancel
    // makes DoModal return, so the thread's function can end before Stop.
    if (::IsWindow(sheet_)) driver::ClickButton(sheet_, IDCANCEL);
    ui_->Stop();
  }
  // IsWindowVisible is also false when a parent is hidden, so a control on a page that is not
  // showing counts as not shown.
  bool Shows(int id) { return ::IsWindowVisible(driver::FindControl(sheet_, id)); }
  bool Enabled(int id) { return driver::IsEnabled(driver::FindControl(sheet_, id)); }
  HWND Control(int id) { return driver::FindControl(sheet_, id); }

  WizardState state_;
  // Set on the wizard's thread and read by the test, hence atomic. It stays 0 until DoModal
  // returns.
  std::atomic<int> result_{0};
  HWND sheet_ = nullptr;
  std::unique_ptr<UiThread> ui_;
};

// The check box is left clear, so secure stays 0 and the pairing page declines in both directions.
TEST_F(Wizard, PassesOverTheDecliningPageBothWays) {
  EXPECT_TRUE(Shows(IDC_SECURE));
  EXPECT_FALSE(Enabled(ID_WIZBACK));  // the first page posted Next only
  EXPECT_TRUE(Enabled(ID_WIZNEXT));
  EXPECT_FALSE(Shows(ID_WIZFINISH));

  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZNEXT));
  EXPECT_TRUE(Shows(IDC_CONNECTION_NAME)) << Screen();
  EXPECT_FALSE(Shows(IDC_PASSKEY));
  EXPECT_TRUE(Shows(ID_WIZFINISH));
  EXPECT_FALSE(Shows(ID_WIZNEXT));

  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZBACK));
  EXPECT_TRUE(Shows(IDC_SECURE)) << Screen();
  // No "pair" between the entries: Next went from first to last, and Back went from last to first.
  EXPECT_EQ(state_.visits, (std::vector<std::string>{"first", "last", "first"}));
}

TEST_F(Wizard, SecureConnectionVisitsThePairingPageWithItsHeader) {
  ASSERT_TRUE(driver::ClickButton(sheet_, IDC_SECURE));
  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZNEXT));
  // The click only changed the control; the value arrives in the state when Next leaves the page.
  EXPECT_EQ(state_.secure, 1);
  ASSERT_TRUE(Shows(IDC_PASSKEY)) << Screen();
  EXPECT_TRUE(Enabled(ID_WIZBACK));
  EXPECT_EQ(driver::TextOf(Control(IDC_WIZARD_HEADER_TITLE)), "Pairing");
  EXPECT_EQ(driver::TextOf(Control(IDC_WIZARD_HEADER_SUBTITLE)), "Enter a pass key to pair with the device.");
  const std::string screen = Screen();
  EXPECT_NE(screen.find("Pairing"), std::string::npos) << screen;

  ASSERT_TRUE(driver::FocusOn(Control(IDC_PASSKEY)));
  driver::TypeText("1234");
  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZNEXT));
  // The pass key is stored by the same exchange, on leaving the pairing page.
  EXPECT_STREQ(state_.passKey, "1234");
  EXPECT_TRUE(Shows(IDC_CONNECTION_NAME));
  // The first page hides the header.
  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZBACK));
  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZBACK));
  EXPECT_TRUE(Shows(IDC_SECURE));
  EXPECT_FALSE(Shows(IDC_WIZARD_HEADER_TITLE));
  // Two steps forward and two back, with the pairing page entered once each way.
  EXPECT_EQ(state_.visits, (std::vector<std::string>{"first", "pair", "last", "pair", "first"}));
}

TEST_F(Wizard, FinishStaysUntilTheNameIsGiven) {
  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZNEXT));
  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZFINISH));
  // The page's message box is up and the wizard waits under it.
  auto box = suite::ui::OpenMessageBox();
  ASSERT_TRUE(box.has_value()) << Screen();
  EXPECT_EQ(box->text, "Enter a name for the connection.");
  EXPECT_EQ(box->type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  ASSERT_TRUE(driver::AnswerMessageBox(IDOK, 1000));
  // Still 0, so DoModal has not returned and the refused Finish left the wizard open.
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(::GetFocus(), Control(IDC_CONNECTION_NAME));

  driver::TypeText("Phone Serial");
  ASSERT_TRUE(driver::ClickButton(sheet_, ID_WIZFINISH));
  // DoModal returns the id of the button that closed the wizard.
  EXPECT_EQ(result_, ID_WIZFINISH);
  EXPECT_STREQ(state_.name, "Phone Serial");
  EXPECT_FALSE(::IsWindow(sheet_));
}

// Return is pressed with the focus on the check box, not on a button. It acts as Next without
// ticking the box, so the wizard passes over pairing and lands on the last page.
TEST_F(Wizard, EnterIsNextAndEscapeCancels) {
  ASSERT_TRUE(driver::FocusOn(Control(IDC_SECURE)));
  driver::PressKey(VK_RETURN);
  EXPECT_TRUE(Shows(IDC_CONNECTION_NAME)) << Screen();
  driver::PressKey(VK_ESCAPE);
  EXPECT_EQ(result_, IDCANCEL);
  EXPECT_FALSE(::IsWindow(sheet_));
}

}  // namespace
