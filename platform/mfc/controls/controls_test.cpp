// The class library's controls over the platform's: what a program's calls
// leave for a person to see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "afxcmn.h"
#include "afxdlgs.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/file_dialogs.h"
#include "suite/menus.h"

namespace {

struct Record {
  const char* name;
  const char* address;
};

int CALLBACK ByAddressDescending(LPARAM a, LPARAM b, LPARAM) {
  return -std::strcmp(reinterpret_cast<const Record*>(a)->address, reinterpret_cast<const Record*>(b)->address);
}

class MfcControls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "Corvale Management", WS_OVERLAPPEDWINDOW, 200, 200, 600, 400,
                               nullptr, nullptr));
  }
  void TearDown() override { frame.DestroyWindow(); }
  CWnd frame;
};

TEST_F(MfcControls, AListCtrlAsTheDeviceListFillsIt) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 500, 300), &frame, 7307));
  CImageList images;
  ASSERT_TRUE(images.Create(132, 16, 0, 0x00FFFFFF));
  EXPECT_EQ(images.GetImageCount(), 15);
  list.SetImageList(&images, LVSIL_SMALL);
  EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &images);
  list.InsertColumn(0, "Device Name", LVCFMT_LEFT, 200);
  list.InsertColumn(1, "Bluetooth Address", LVCFMT_LEFT, 150);
  list.InsertColumn(2, "Type", LVCFMT_LEFT, 150);

  static const Record records[] = {{"Laptop", "00:0A:3A:00:00:01"}, {"phone", "00:0A:3A:00:00:02"}};
  for (const Record& r : records) {
    const int row = list.InsertItem(list.GetItemCount(), r.name, 14);
    list.SetItemText(row, 1, r.address);
    list.SetItemText(row, 2, "In range");
    list.SetItemData(row, reinterpret_cast<DWORD_PTR>(&r));
  }
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_STREQ(list.GetItemText(1, 1), "00:0A:3A:00:00:02");
  EXPECT_EQ(list.GetItemData(0), reinterpret_cast<DWORD_PTR>(&records[0]));

  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  POSITION pos = list.GetFirstSelectedItemPosition();
  ASSERT_TRUE(pos);
  EXPECT_EQ(list.GetNextSelectedItem(pos), 1);
  EXPECT_FALSE(pos);

  ASSERT_TRUE(list.SortItems(ByAddressDescending, 0));
  EXPECT_STREQ(list.GetItemText(0, 0), "phone");
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0) << "the selection follows its row";

  EXPECT_EQ(list.SetView(LV_VIEW_TILE), 1u);
  EXPECT_EQ(list.GetView(), static_cast<DWORD>(LV_VIEW_TILE));
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(suite::controls::ListViewOf(list)->rows.size(), 0u);
}

TEST_F(MfcControls, ButtonsCombosProgressAndAnimation) {
  CButton box;
  ASSERT_TRUE(
      box.Create("Do not show this message again", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 200, 20), &frame, 1006));
  box.SetCheck(BST_CHECKED);
  EXPECT_EQ(suite::controls::ButtonOf(box)->check, BST_CHECKED);

  CComboBox services;
  ASSERT_TRUE(services.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 30, 200, 130), &frame, 9306));
  services.SetItemData(services.AddString("Serial Port"), 0x1101);
  services.SetItemData(services.AddString("Dial-up Networking"), 0x1103);
  EXPECT_EQ(services.SelectString(-1, "dial"), 1);
  EXPECT_EQ(services.GetItemData(services.GetCurSel()), 0x1103u);
  CString text;
  services.GetLBText(0, text);
  EXPECT_STREQ(text, "Serial Port");
  EXPECT_EQ(services.DeleteString(1), 1);
  EXPECT_EQ(services.GetCurSel(), CB_ERR);

  CProgressCtrl progress;
  ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(0, 140, 200, 160), &frame, 1000));
  progress.SetRange32(0, 70000);
  progress.SetPos(35000);
  int low = -1, high = -1;
  progress.GetRange(low, high);
  EXPECT_EQ(high, 70000);
  EXPECT_EQ(progress.GetPos(), 35000);

  CAnimateCtrl animation;
  ASSERT_TRUE(animation.Create(WS_CHILD | ACS_CENTER | ACS_TRANSPARENT, CRect(0, 0, 40, 40), &frame, 7312));
  ASSERT_TRUE(animation.Open(155));
  ASSERT_TRUE(animation.Play(0, 14, static_cast<UINT>(-1)));
  suite::clock::AdvanceBy(3 * suite::controls::kAnimateFrameMs);
  EXPECT_EQ(suite::controls::AnimateOf(animation)->frame, 3);
  animation.Stop();
  animation.Close();
  EXPECT_FALSE(suite::controls::AnimateOf(animation)->open);

  CRichEditCtrl log;
  ASSERT_TRUE(log.Create(WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, CRect(0, 0, 300, 26),
                         &frame, 102));
  for (const char* line : {"one", "two", "three"}) log.AppendLine(line);
  EXPECT_EQ(log.GetLineCount(), 4);
  EXPECT_EQ(log.GetFirstVisibleLine(), 2);
}

TEST_F(MfcControls, MenusLoadFromTheResourceModuleAndTrackOnTheOwner) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(130));
  CMenu* connected = menu.GetSubMenu(1);
  ASSERT_TRUE(connected);
  EXPECT_EQ(CMenu::FromHandle(connected->m_hMenu), connected) << "one temporary object per handle";
  EXPECT_EQ(connected->GetMenuItemCount(), 2u);
  connected->EnableMenuItem(32775, MF_BYCOMMAND | MF_GRAYED);
  connected->SetDefaultItem(1, TRUE);
  CString text;
  connected->GetMenuString(0, text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Disconnect");

  // Answered ahead: the menu closes with the command at once.
  ASSERT_TRUE(suite::menus::Choose(32773));
  EXPECT_EQ(connected->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, 10, 10, &frame), 32773);
  const auto seen = suite::menus::History().back();
  EXPECT_TRUE(seen.items[0].grayed);
  EXPECT_TRUE(seen.items[1].isDefault);

  HMENU handle = menu.Detach();
  EXPECT_TRUE(::IsMenu(handle));
  ::DestroyMenu(handle);
}

TEST_F(MfcControls, AFileDialogHandsBackTheChosenPath) {
  CFileDialog browse(TRUE, nullptr, "old.dfu", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON,
                     "DFU Files (*.dfu)|*.dfu|All Files (*.*)|*.*||", &frame);
  const std::string scratch = std::getenv("SUITE_TEST_DIR");
  suite::file_dialogs::Answer(scratch + "/no-such-firmware.dfu");
  const std::string image = scratch + "/radio.dfu";
  std::fclose(std::fopen(image.c_str(), "w"));
  suite::file_dialogs::Answer(image);
  ASSERT_EQ(browse.DoModal(), IDOK) << "the missing file is refused, the existing one taken";
  EXPECT_STREQ(browse.GetPathName(), image.c_str());
  EXPECT_STREQ(browse.GetFileName(), "radio.dfu");
  EXPECT_STREQ(browse.GetFileExt(), "dfu");
  const auto request = suite::file_dialogs::History().back();
  EXPECT_EQ(request.owner, frame.GetSafeHwnd());
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[1].first, "All Files (*.*)");
  EXPECT_EQ(request.initialFile, "old.dfu");

  CFileDialog cancelled(TRUE);
  suite::file_dialogs::Cancel();
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

}  // namespace
