// Tirrel loaded by name as the namespace view loads it: the view mode
// mapping, activation of a module's manifest and what it does to the list
// views made under it, and the tile view as a person sees it.
#include <gtest/gtest.h>

#include <afxwin.h>
#include <commctrl.h>

#include "Tirrel.h"
#include "suite/renderer.h"

namespace {

struct Tirrel {
  Tirrel() : module(LoadLibraryA("Tirrel.dll")) {
    EXPECT_NE(module, nullptr);
    activate = Get<decltype(&BtActivateComCtl6)>("BtActivateComCtl6");
    deactivate = Get<decltype(&BtDeactivateActCtx)>("BtDeactivateActCtx");
    setView = Get<decltype(&BtSetView)>("BtSetView");
    getView = Get<decltype(&BtGetView)>("BtGetView");
    setTileColumns = Get<decltype(&SetTileColumns)>("SetTileColumns");
    lvToFvm = Get<decltype(&LVtoFVM)>("LVtoFVM");
    fvmToLv = Get<decltype(&FVMtoLV)>("FVMtoLV");
  }
  ~Tirrel() { FreeLibrary(module); }
  template <typename Fn>
  Fn Get(const char* name) {
    auto fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  HMODULE module;
  decltype(&BtActivateComCtl6) activate;
  decltype(&BtDeactivateActCtx) deactivate;
  decltype(&BtSetView) setView;
  decltype(&BtGetView) getView;
  decltype(&SetTileColumns) setTileColumns;
  decltype(&LVtoFVM) lvToFvm;
  decltype(&FVMtoLV) fvmToLv;
};

// A list view in a folder window of its own.
HWND NewList() {
  HWND folder = CreateWindowExA(0, "STATIC", "Bluetooth Places", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 340,
                                nullptr, nullptr, nullptr, nullptr);
  return CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 300, folder, nullptr,
                         nullptr, nullptr);
}

TEST(Tirrel, ViewModesMapToFolderViewModesAndBack) {
  Tirrel t;
  const std::pair<int, int> toFolder[] = {{0, 1}, {1, 4}, {2, 2}, {3, 3}, {4, 6}, {-1, 6}, {99, 6}};
  for (auto [view, mode] : toFolder) EXPECT_EQ(t.lvToFvm(view), mode) << view;
  const std::pair<int, int> toList[] = {{1, 0}, {4, 1}, {2, 2}, {3, 3}, {5, 4}, {6, 4}, {7, 4}, {0, 4}, {-1, 4}};
  for (auto [mode, view] : toList) EXPECT_EQ(t.fvmToLv(mode), view) << mode;
}

TEST(Tirrel, AModuleManifestGivesListViewsMadeUnderItTheXpViews) {
  Tirrel t;
  HWND before = NewList();
  EXPECT_EQ(t.setView(before, LV_VIEW_TILE), 0) << "the program has no manifest: common controls 5";

  const ULONG_PTR cookie = t.activate(MANIFEST_MODULE);
  ASSERT_NE(cookie, 0u);
  HWND list = NewList();
  for (DWORD view : {LV_VIEW_TILE, LV_VIEW_LIST, LV_VIEW_DETAILS, LV_VIEW_SMALLICON, LV_VIEW_ICON}) {
    EXPECT_EQ(t.setView(list, view), 1) << view;
    EXPECT_EQ(t.getView(list), view);
  }
  EXPECT_EQ(t.setView(list, 5), -1) << "no such view";
  EXPECT_EQ(t.getView(list), static_cast<DWORD>(LV_VIEW_ICON));

  EXPECT_TRUE(t.deactivate(0, cookie));
  EXPECT_FALSE(t.deactivate(0, cookie)) << "already ended";
  EXPECT_EQ(t.setView(list, LV_VIEW_TILE), 1) << "a window keeps the version it was made with";
  EXPECT_EQ(t.setView(NewList(), LV_VIEW_TILE), 0);
}

TEST(Tirrel, WithoutAManifestNothingIsActivated) {
  Tirrel t;
  EXPECT_EQ(t.activate(PLAIN_MODULE), 0u);
  EXPECT_EQ(t.activate("/nowhere/Missing.dll"), 0u);
  EXPECT_EQ(t.activate(nullptr), 0u);
  EXPECT_EQ(t.setView(NewList(), LV_VIEW_TILE), 0);
}

TEST(Tirrel, AnEarlierActivationEndsOnlyWithTheLaterOnesOrByForce) {
  Tirrel t;
  const ULONG_PTR outer = t.activate(MANIFEST_MODULE), inner = t.activate(MANIFEST_MODULE);
  ASSERT_NE(outer, 0u);
  ASSERT_NE(inner, outer);
  EXPECT_FALSE(t.deactivate(0, outer));
  EXPECT_TRUE(t.deactivate(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, outer));
  EXPECT_FALSE(t.deactivate(0, inner)) << "ended with the outer one";
}

TEST(Tirrel, ATileShowsTheItemsNameAndItsTwoColumns) {
  Tirrel t;
  const ULONG_PTR cookie = t.activate(MANIFEST_MODULE);
  ASSERT_NE(cookie, 0u);
  HWND list = NewList();
  const char* columns[] = {"Name", "Type", "Address"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(columns[i]);
    column.cx = 100;
    column.iSubItem = i;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  const char* rows[][3] = {{"Phone", "Mobile phone", "00:0A:3A:00:00:02"}, {"Headset", "Audio", "00:0A:3A:00:00:05"}};
  for (int r = 0; r < 2; ++r) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<char*>(rows[r][0]);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    for (int s = 1; s < 3; ++s) {
      LVITEMA sub{};
      sub.iSubItem = s;
      sub.pszText = const_cast<char*>(rows[r][s]);
      SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&sub));
    }
  }
  CWnd view;
  view.Attach(list);
  EXPECT_TRUE(t.setTileColumns(&view, 0));
  EXPECT_FALSE(t.setTileColumns(&view, 7)) << "no such item";
  EXPECT_FALSE(t.setTileColumns(nullptr, 0));
  ASSERT_EQ(t.setView(list, LV_VIEW_TILE), 1);
  const std::string drawn = suite::render::Window(GetParent(list));
  EXPECT_NE(drawn.find("Phone / Mobile phone / 00:0A:3A:00:00:02"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("  Headset\n"), std::string::npos) << "no tile columns set: the name alone\n" << drawn;
  view.Detach();
  t.deactivate(0, cookie);
}

}  // namespace
