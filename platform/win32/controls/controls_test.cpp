// The standard controls as a person sees them after the calls programs
// make, and what they tell their parent.
#include <gtest/gtest.h>

#include "controls_test_util.h"
#include "mmsystem.h"
#include "richedit.h"
#include "suite/controls.h"
#include "suite/window_observer.h"

using namespace controls_test;
using suite::controls::Describe;

namespace {

// Drives control windows under a recording parent and compares what their messages return, what
// the state getters say and the text that Describe gives. The fixture makes a new parent for each
// of its tests and destroys it afterwards, which takes the child controls along. Nothing clears
// the parent's record during a test, so expected notifications add up from its start. The thread
// test and the template test do without the fixture: one needs its windows on a second thread, the
// other gets its controls from a dialog resource.
class ControlsTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test's body, so no test runs with a null
  // parent.
  void SetUp() override { ASSERT_TRUE(parent.Create()); }
  // Runs while `parent` still exists, as the window was made with a pointer to the handler stored
  // inside it.
  void TearDown() override { DestroyWindow(parent.hwnd); }
  Parent parent;
};

TEST_F(ControlsTest, CheckBoxesToggleOnClickOnlyAndTellTheParent) {
  HWND box = Child(parent.hwnd, "Button", "Enable Automatic Switch ", BS_AUTOCHECKBOX, 1011);
  HWND manual = Child(parent.hwnd, "Button", "Accept multiple connection", BS_CHECKBOX, 1006);

  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(parent.heard.empty()) << "a program's BM_SETCHECK is no click";
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);

  // The automatic box starts checked, so its own toggle must clear it; the manual one starts clear
  // and must stay so. Both still send BN_CLICKED.
  SendMessageA(box, BM_CLICK, 0, 0);
  SendMessageA(manual, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(manual, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "a plain check box leaves it to the program";
  // Fatal on purpose: the indexing below would read past the end of a shorter record.
  ASSERT_EQ(parent.heard.size(), 2u);
  EXPECT_EQ(parent.heard[0].id, 1011);
  EXPECT_EQ(parent.heard[0].code, static_cast<UINT>(BN_CLICKED));
  EXPECT_EQ(parent.heard[1].id, 1006);

  EnableWindow(box, FALSE);
  SendMessageA(box, BM_CLICK, 0, 0);
  EXPECT_EQ(parent.heard.size(), 2u) << "a disabled box takes no click";
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // The plain box does take a check from the program, even though a click leaves it alone.
  SendMessageA(manual, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Describe(manual), std::vector<std::string>{"[x] Accept multiple connection"});
}

TEST_F(ControlsTest, PushButtonsNotifyAndNeverCheck) {
  HWND ok = Child(parent.hwnd, "Button", "&Start", BS_DEFPUSHBUTTON, IDOK);
  // A push button has no check state, so the request must leave BM_GETCHECK at BST_UNCHECKED.
  SendMessageA(ok, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageA(ok, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Pressed and released as a person would.
  SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // Read between press and release, since the flag is set only while the button is held.
  EXPECT_TRUE(suite::controls::ButtonOf(ok)->pushed);
  SendMessageA(ok, WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(suite::controls::ButtonOf(ok)->pushed);
  // Exactly one code for the whole sequence: neither BM_SETCHECK nor the press alone may notify.
  EXPECT_EQ(parent.Codes(WM_COMMAND), std::vector<UINT>{BN_CLICKED});
  EXPECT_EQ(Describe(ok), std::vector<std::string>{"[[ &Start ]]"});
}

TEST_F(ControlsTest, AutomaticRadioButtonsKeepOneCheckPerGroup) {
  HWND a = Child(parent.hwnd, "Button", "A", BS_AUTORADIOBUTTON | WS_GROUP, 1);
  HWND b = Child(parent.hwnd, "Button", "B", BS_AUTORADIOBUTTON, 2);
  HWND c = Child(parent.hwnd, "Button", "C", BS_AUTORADIOBUTTON | WS_GROUP, 3);
  SendMessageA(a, BM_CLICK, 0, 0);
  SendMessageA(c, BM_CLICK, 0, 0);
  // B goes last. It must clear A, which shares its group, and stop short of C, whose WS_GROUP
  // starts the next one.
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group keeps its check";
}

TEST_F(ControlsTest, PicturesComeFromTheTemplateAndFromTheProgram) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  // For SS_ICON the window text names the icon resource, here number 153, and the instance
  // argument says which module holds it.
  HWND icon = Child(parent.hwnd, "Static", "153", SS_ICON, 9201, 32, 32, self);
  EXPECT_EQ(Describe(icon), std::vector<std::string>{"<idle>"});

  HICON connected = LoadIconA(self, MAKEINTRESOURCEA(154));
  HANDLE old = reinterpret_cast<HANDLE>(SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(connected), 0));
  // STM_SETICON hands back the icon it replaced. The comparison relies on LoadIconA giving the
  // same shared handle each time it loads one resource.
  EXPECT_EQ(old, LoadIconA(self, MAKEINTRESOURCEA(153)));
  EXPECT_EQ(suite::controls::StaticOf(icon)->image, connected);
  EXPECT_EQ(Describe(icon), std::vector<std::string>{"<connected>"});

  HWND label = Child(parent.hwnd, "Static", "Download Status:", SS_LEFT, 1010);
  EXPECT_EQ(Describe(label), std::vector<std::string>{"Download Status:"});
}

TEST_F(ControlsTest, ReadOnlyEditsRefuseTypingButTakeTheProgramsText) {
  HWND status = Child(parent.hwnd, "Edit", "", ES_READONLY | ES_AUTOHSCROLL, 1003);
  SetWindowTextA(status, "Not Started");
  // One SetWindowTextA gives both codes, in this order, even though the edit is read-only: that
  // flag stops typing, not the program.
  EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  suite::controls::TypeInto(status, "x");
  EXPECT_EQ(suite::controls::EditOf(status)->text, "Not Started");
  EXPECT_EQ(Describe(status), std::vector<std::string>{"[Not Started] (read-only)"});

  SendMessageA(status, EM_SETREADONLY, FALSE, 0);
  // The style bit must follow the message, as programs read the state from there too.
  EXPECT_FALSE(GetWindowLongA(status, GWL_STYLE) & ES_READONLY);
  suite::controls::TypeInto(status, "!");
  // Setting the text moved the caret to offset 0 and the refused "x" did not move it, so "!" lands
  // in front.
  EXPECT_EQ(suite::controls::EditOf(status)->text, "!Not Started") << "the caret stands at the start";
}

TEST_F(ControlsTest, TheTextLimitStopsTypingAtACharacterBoundary) {
  HWND key = Child(parent.hwnd, "Edit", "", ES_PASSWORD, 9307);
  SendMessageA(key, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageA(key, EM_GETLIMITTEXT, 0, 0), 4);
  // Each character arrives as its own WM_CHAR. The first four fill the limit; the fifth finds no
  // room and causes the single EN_MAXTEXT.
  suite::controls::TypeInto(key, "12345");
  EXPECT_EQ(suite::controls::EditOf(key)->text, "1234");
  const auto codes = parent.Codes(WM_COMMAND);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(EN_MAXTEXT)), 1);
  EXPECT_EQ(Describe(key), std::vector<std::string>{"[****]"});
  // With nothing selected, each backspace removes the character before the caret, so two of them
  // turn "1234" into "12".
  suite::controls::TypeInto(key, "\b\b");
  EXPECT_EQ(suite::controls::EditOf(key)->text, "12");

  // A program's replacement is cut at the limit too, never inside a
  // character.
  SendMessageA(key, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\xC3\xA4\xC3\xB6"));
  // The limit of 4 less the 2 bytes present leaves room for 2, which is just the first of the two
  // 2-byte characters.
  EXPECT_EQ(suite::controls::EditOf(key)->text, "12\xC3\xA4");
}

TEST_F(ControlsTest, ARichEditLogAppendsLinesAndScrollsToTheEnd) {
  HWND log = CreateWindowExA(
      0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0, 0,
      300, 3 * suite::controls::kEditLineHeight, parent.hwnd, reinterpret_cast<HMENU>(102), nullptr, nullptr);
  ASSERT_TRUE(log);
  for (int i = 1; i <= 5; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r";
    // A start of -1 only drops the selection. The next call then puts the caret behind the last
    // byte, so the replacement appends.
    SendMessageA(log, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    SendMessageA(log, EM_SETSEL, static_cast<WPARAM>(GetWindowTextLengthA(log)), -1);
    SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  }
  EXPECT_EQ(SendMessageA(log, EM_GETLINECOUNT, 0, 0), 6) << "five lines and the empty one after the last break";
  EXPECT_EQ(SendMessageA(log, EM_GETFIRSTVISIBLELINE, 0, 0), 3) << "automatic scrolling follows the caret";
  SendMessageA(log, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(suite::controls::EditOf(log)->firstVisibleLine, 0);
  SendMessageA(log, WM_VSCROLL, SB_BOTTOM, 0);
  // SB_BOTTOM stops at the last full page, 6 lines less 3 visible, and not at the last line.
  EXPECT_EQ(suite::controls::EditOf(log)->firstVisibleLine, 3);
  EXPECT_EQ(Describe(log), (std::vector<std::string>{"text box, 6 lines (read-only)", "| line 4", "| line 5", "| "}));
  EXPECT_TRUE(parent.Codes(WM_COMMAND).empty()) << "a rich edit tells of changes only when asked to";

  // The rich edit's own limit applies to what the program appends.
  SendMessageA(log, EM_EXLIMITTEXT, 0, 40);
  SendMessageA(log, EM_SETSEL, static_cast<WPARAM>(GetWindowTextLengthA(log)), -1);
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("0123456789abcdef"));
  // Five lines of 7 bytes make 35, so just 5 of the 16 new bytes fit under the limit of 40.
  EXPECT_EQ(GetWindowTextLengthA(log), 40);
}

TEST_F(ControlsTest, ComboBoxesKeepItemDataThroughSortingAndDeletion) {
  HWND devices = Child(parent.hwnd, "ComboBox", "", CBS_DROPDOWNLIST | CBS_SORT, 9308);
  for (const char* name : {"phone", "Laptop", "headset"}) {
    // Each name sorts before those already there, so each returns index 0 and pushes the others
    // down. Their data must move with them, and the new data must go to the returned index.
    const auto at = SendMessageA(devices, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(devices, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
  }
  auto state = suite::controls::ComboOf(devices);
  EXPECT_EQ(state->items, (std::vector<std::string>{"headset", "Laptop", "phone"})) << "sorted without regard to case";
  // The data are pointers to the literals above; comparing with a std::string compares the
  // characters, not the addresses.
  EXPECT_EQ(reinterpret_cast<const char*>(SendMessageA(devices, CB_GETITEMDATA, 1, 0)), std::string("Laptop"));

  // The search starts at the top for -1 and matches a beginning without regard to case, so "LAP"
  // finds "Laptop" at index 1.
  EXPECT_EQ(SendMessageA(devices, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("LAP")), 1);
  char shown[32];
  GetWindowTextA(devices, shown, sizeof shown);
  // In a drop-down list the window text follows the selected entry.
  EXPECT_STREQ(shown, "Laptop");
  EXPECT_EQ(SendMessageA(devices, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("tablet")),
            CB_ERR);
  EXPECT_EQ(SendMessageA(devices, CB_GETCURSEL, 0, 0), 1) << "a failed search keeps the selection";

  // Deleting an entry before the selection moves it; deleting the selected
  // one leaves none.
  EXPECT_EQ(SendMessageA(devices, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageA(devices, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(devices, CB_DELETESTRING, 0, 0), 1);
  EXPECT_EQ(SendMessageA(devices, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(GetWindowTextLengthA(devices), 0);
  // Only "phone" is left, so index 5 is out of range and must delete nothing.
  EXPECT_EQ(SendMessageA(devices, CB_DELETESTRING, 5, 0), CB_ERR);

  SendMessageA(devices, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
  SendMessageA(devices, CB_SETCURSEL, 0, 0);
  // Covers everything above: selecting by text, by index and by deletion are all the program's
  // doing and stay silent.
  EXPECT_TRUE(parent.Codes(WM_COMMAND).empty()) << "only a person's choice is a selection change";
  EXPECT_EQ(Describe(devices), std::vector<std::string>{"[first v] 2 entries"});
}

TEST(ControlsThreads, AChoiceFromAnotherThreadReachesTheParentOnItsOwnThread) {
  UiThread ui;
  Parent parent;
  HWND combo = nullptr;
  DWORD heardOn = 0;
  parent.other = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return DefWindowProcA(h, m, w, l); };
  // A window belongs to the thread that creates it, so parent and combo box are made on the thread
  // that pumps messages.
  ui.Run([&] {
    parent.Create();
    combo = Child(parent.hwnd, "ComboBox", "", CBS_DROPDOWNLIST, 9306);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Serial Port"));
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Dial-up Networking"));
  });
  // An absent entry must be refused without a trace: the record checked below holds the codes of
  // one choice only.
  EXPECT_FALSE(suite::controls::ChooseComboItem(combo, "Fax"));
  ASSERT_TRUE(suite::controls::ChooseComboItem(combo, "Dial-up Networking"));
  // Lets the other thread finish handling the choice before its results are read here.
  suite::clock::RunUntilIdle();
  ui.Run([&] { heardOn = GetCurrentThreadId(); });
  EXPECT_EQ(heardOn, ui.Id());
  // The whole course of a person's choice in order: the list opens, the entry is accepted, the
  // list closes, the selection is reported.
  EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(suite::controls::ComboOf(combo)->selected, 1);
  // Only the owning thread may destroy a window, and it must happen before `parent` goes out of
  // scope.
  ui.Run([&] { DestroyWindow(parent.hwnd); });
}

TEST_F(ControlsTest, ProgressKeepsThePositionInsideTheRange) {
  HWND bar = Child(parent.hwnd, PROGRESS_CLASSA, "", 0, 10324);
  // PBM_SETPOS returns the position before the change, here the initial 0, and not the one it
  // sets.
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 150, 0), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 100) << "the default range is 0..100";

  struct Case {
    int low, high, pos, shown;
  };
  // Covers a value inside the range, one below it, one too large for 16 bits and one above the
  // upper end.
  for (const Case& c :
       {Case{0, 100, 33, 33}, Case{0, 100, -5, 0}, Case{0, 70000, 66000, 66000}, Case{0, 70000, 80000, 70000}}) {
    SendMessageA(bar, PBM_SETRANGE32, static_cast<WPARAM>(c.low), c.high);
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(c.pos), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), c.shown) << c.low << ".." << c.high << " at " << c.pos;
  }
  // Narrowing the range pulls the position in.
  SendMessageA(bar, PBM_SETRANGE32, 0, 100);
  // The last case left the position at 70000, so the new upper end must bring it down to 100
  // without another PBM_SETPOS.
  EXPECT_EQ(suite::controls::ProgressOf(bar)->pos, 100);
  SendMessageA(bar, PBM_SETPOS, 50, 0);
  // The bar has 20 cells, and 50 of 100 fills 10 of them.
  EXPECT_EQ(Describe(bar), std::vector<std::string>{"[##########..........] 50 of 0..100"});
}

TEST_F(ControlsTest, ImageListsCutStripsAndCountIcons) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  HIMAGELIST strip = ImageList_LoadImageA(self, MAKEINTRESOURCEA(132), 16, 0, 0x00FFFFFF, IMAGE_BITMAP, 0);
  ASSERT_TRUE(strip);
  // Pictures are cut 16 pixels wide, so 15 of them take 240 pixels of the strip and have the
  // indexes 0 to 14.
  EXPECT_EQ(ImageList_GetImageCount(strip), 15);
  EXPECT_EQ(suite::controls::ImagesOf(strip)[14].index, 14);

  // The 7 and the 4 are room to start with and to grow by; they are not pictures, so the count
  // begins at 0.
  HIMAGELIST icons = ImageList_Create(16, 16, ILC_COLOR16 | ILC_MASK, 7, 4);
  EXPECT_EQ(ImageList_AddIcon(icons, LoadIconA(self, MAKEINTRESOURCEA(153))), 0);
  EXPECT_EQ(ImageList_AddIcon(icons, LoadIconA(self, MAKEINTRESOURCEA(154))), 1);
  // A null icon adds nothing: the result is -1 and the count below stays at 2.
  EXPECT_EQ(ImageList_AddIcon(icons, nullptr), -1);
  EXPECT_EQ(ImageList_GetImageCount(icons), 2);
  EXPECT_EQ(suite::controls::ImagesOf(icons)[1].description, "connected");
  EXPECT_TRUE(ImageList_Destroy(icons));
  EXPECT_EQ(ImageList_GetImageCount(icons), 0);
  ImageList_Destroy(strip);
}

}  // namespace

namespace {

// What the observers heard, as (window, kind).
struct Observed {
  std::vector<std::pair<HWND, suite::user::WindowChange>> changes;
  // Static, because the observer is a plain function with a context pointer; `self` is the
  // Observed given at registration.
  static void Hear(void* self, HWND hwnd, suite::user::WindowChange change) {
    static_cast<Observed*>(self)->changes.emplace_back(hwnd, change);
  }
  bool Has(HWND hwnd, suite::user::WindowChange change) const {
    return std::find(changes.begin(), changes.end(), std::make_pair(hwnd, change)) != changes.end();
  }
};

TEST_F(ControlsTest, EveryChangeAPersonCouldSeeIsReported) {
  using C = suite::user::WindowChange;
  HWND box = Child(parent.hwnd, "Button", "box", BS_AUTOCHECKBOX, 1);
  HWND list = Child(parent.hwnd, WC_LISTVIEWA, "", LVS_REPORT, 2);
  HWND bar = Child(parent.hwnd, PROGRESS_CLASSA, "", 0, 3);
  Observed heard;
  // Registered after the controls exist, so what their creation reports stays out of the record.
  const int id = suite::user::AddWindowObserver(&Observed::Hear, &heard);
  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>("row");
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  SendMessageA(bar, PBM_SETPOS, 40, 0);
  PlaySoundA("happy.wav", nullptr, SND_FILENAME);
  // Repeats the position set above; the count below must stay at 1 for the bar.
  SendMessageA(bar, PBM_SETPOS, 40, 0);
  // The observer holds a bare pointer to `heard`, so it has to go before that local does.
  suite::user::RemoveWindowObserver(id);

  EXPECT_TRUE(heard.Has(box, C::content));
  EXPECT_TRUE(heard.Has(list, C::content));
  // A sound belongs to no window and is reported with a null handle.
  EXPECT_TRUE(heard.Has(nullptr, C::sound));
  EXPECT_EQ(std::count(heard.changes.begin(), heard.changes.end(), std::make_pair(bar, C::content)), 1)
      << "setting the same position again changes nothing a person sees";
}

}  // namespace

namespace {

// TRUE for WM_INITDIALOG lets the dialog set the default focus; FALSE for the rest leaves them to
// default handling.
INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(ControlsFromTemplates, ADialogTemplateMakesTheseControlsWithTheirStyles) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  // A modeless dialog: the call returns once the controls exist, with no message loop, and the
  // test must destroy the window itself.
  HWND dialog = CreateDialogParamA(self, MAKEINTRESOURCEA(7069), nullptr, Quiet, 0);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, 7307);
  auto state = suite::controls::ListViewOf(list);
  ASSERT_TRUE(state) << "the template's class is the list view";
  EXPECT_EQ(state->view, static_cast<DWORD>(LV_VIEW_DETAILS));
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & LVS_SORTASCENDING);
  EXPECT_TRUE(suite::controls::ComboOf(GetDlgItem(dialog, 7310)));
  EXPECT_TRUE(suite::controls::AnimateOf(GetDlgItem(dialog, 7312)));
  EXPECT_EQ(Describe(GetDlgItem(dialog, 9312)), std::vector<std::string>{"<idle>"}) << "the icon the template names";
  EXPECT_EQ(Describe(GetDlgItem(dialog, 7311)), std::vector<std::string>{"[[ Select ]]"});
  // The program never disables this control, so the state has to come from the template's style.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 7304)));
  DestroyWindow(dialog);
}

}  // namespace
