// Resources: the script language, the compiler's output registered per
// module, and the Windows functions that read it.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "suite/resources.h"
#include "testdata/resources_test_ids.h"
#include "windows.h"
#include "winuser.h"
#include "winuser_styles.h"

namespace {

using suite::res::ImageKind;

std::string Load(HINSTANCE module, UINT id, int size = 256) {
  std::string buffer(size, '\xff');
  const int n = LoadStringA(module, id, buffer.data(), size);
  EXPECT_EQ(size_t(n), std::strlen(buffer.c_str()));
  return buffer.substr(0, n);
}

TEST(Resources, StringsLoadAndCutWithoutSplittingACharacter) {
  EXPECT_EQ(Load(nullptr, IDS_READY), "Ready");
  EXPECT_EQ(Load(nullptr, IDS_DEVICE), "Ger\xc3\xa4t \"quoted\"\tTab");
  EXPECT_EQ(Load(nullptr, IDS_READY, 3), "Re");
  EXPECT_EQ(Load(nullptr, IDS_DEVICE, 5), "Ger") << "the two-byte letter is left out whole";
  EXPECT_EQ(Load(nullptr, IDS_DEVICE, 6), "Ger\xc3\xa4");
  char buffer[8] = "x";
  EXPECT_EQ(LoadStringA(nullptr, 4242, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(Resources, DialogTemplatesKeepWhatTheScriptSaysWithTheDefaultStyles) {
  const auto* res = suite::res::Of(nullptr);
  ASSERT_NE(res, nullptr);
  const auto* d = res->Dialog(IDD_ABOUT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption, "About");
  EXPECT_EQ(d->style, DWORD(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU));
  EXPECT_EQ(d->fontName, "MS Sans Serif");
  EXPECT_EQ(d->cx, 235);
  ASSERT_EQ(d->items.size(), 6u);
  struct Expected {
    const char* className;
    const char* text;
    int id;
    DWORD style;
    DWORD exStyle;
  };
  const DWORD child = WS_CHILD | WS_VISIBLE;
  const Expected expected[] = {
      {"Static", "128", -1, child | SS_ICON, 0},
      {"Static", "Version 1.0", IDC_NAME, child | SS_LEFT | WS_GROUP | SS_NOPREFIX, 0},
      {"Button", "OK", IDOK, child | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
      {"Button", "Cancel", IDCANCEL, child | BS_PUSHBUTTON, 0},
      {"Edit", "", 1002, child | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_READONLY, 0},
      {"SysListView32", "", 1003, child | 0x0001 | WS_BORDER, WS_EX_CLIENTEDGE},
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d->items[i].className, expected[i].className);
    EXPECT_EQ(d->items[i].text, expected[i].text);
    EXPECT_EQ(d->items[i].id, expected[i].id);
    EXPECT_EQ(d->items[i].style, expected[i].style);
    EXPECT_EQ(d->items[i].exStyle, expected[i].exStyle);
  }
  EXPECT_EQ(d->items[2].x, 178);
  EXPECT_EQ(d->items[2].cy, 14);
}

TEST(Resources, MenusToolbarsImagesAndRawData) {
  const auto* res = suite::res::Of(nullptr);
  ASSERT_NE(res, nullptr);
  const auto* menu = res->Menu(IDM_TRAY);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 1u);
  const auto& popup = menu->items[0];
  EXPECT_TRUE(popup.isPopup);
  ASSERT_EQ(popup.popup.size(), 4u);
  EXPECT_TRUE(popup.popup[0].isDefault);
  EXPECT_TRUE(popup.popup[1].separator);
  EXPECT_EQ(popup.popup[2].text, "HID &Switch");
  EXPECT_TRUE(popup.popup[2].grayed);
  EXPECT_EQ(popup.popup[3].id, UINT(ID_TRAY_EXIT));

  const auto* bar = res->Toolbar(149);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->buttons, (std::vector<UINT>{32771, 0, 32788}));
  EXPECT_EQ(bar->buttonWidth, 24);

  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCE(128));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(suite::res::ImageOf(icon)->description, "the program");
  auto strip = static_cast<HBITMAP>(LoadImageA(nullptr, MAKEINTRESOURCE(132), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(suite::res::ImageOf(strip)->count, 8);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(132)), nullptr) << "a bitmap is not an icon";
  EXPECT_EQ(res->Clip(135)->frames, 15);

  HRSRC html = FindResourceA(nullptr, MAKEINTRESOURCE(IDR_PANEL), RT_HTML);
  ASSERT_NE(html, nullptr);
  const std::string page(static_cast<const char*>(LockResource(LoadResource(nullptr, html))),
                         SizeofResource(nullptr, html));
  EXPECT_EQ(page, "<html><body id=\"panel\">task panel</body></html>\n");
  EXPECT_NE(FindResourceA(nullptr, "#103", "html"), nullptr) << "names by number and types without regard to case";
  HRSRC named = FindResourceA(nullptr, "Named", RT_RCDATA);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, named), 9u);
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCE(135), "AVI"), nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(104), RT_HTML), nullptr);
}

TEST(Resources, EachModuleAnswersFromItsOwnScript) {
  HMODULE library = LoadLibraryA("ResourcesModule.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Load(library, 1), "library string");
  EXPECT_EQ(Load(nullptr, 1), "program string");
  EXPECT_EQ(Load(library, IDS_READY), "");
  FreeLibrary(library);
}

TEST(Resources, ScriptErrorsNameTheirLine) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"STRINGTABLE\nBEGIN\n  IDS_X \"a\"\nEND\n", "line 3: unknown name IDS_X"},
      {"STRINGTABLE BEGIN 1 \"a\n\n", "line 1: unterminated string"},
      {"STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END", "line 1: string 1 defined twice"},
      {"MENU 1 BEGIN MENUITEM \"x\", 2\n", "line 2: expected POPUP or MENUITEM"},
      {"DIALOG 1 0, 0, 10, 10 BEGIN FROB 1 END", "line 1: unknown control FROB"},
      {"HTML 1 FILE \"missing.htm\"", "line 1: file \"missing.htm\" was not embedded"},
      {"WIDGET 1", "line 1: unknown statement WIDGET"},
      {"ICON 0x1G \"x\"", "line 1: bad number"},
  };
  for (const auto& c : cases) {
    try {
      suite::res::ParseScript(c.script);
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
