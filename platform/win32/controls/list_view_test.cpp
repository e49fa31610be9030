// The list view as the device lists fill it, sorted by a program's compare
// function, and the notifications a person's clicks produce.
#include <gtest/gtest.h>

#include <cstring>

#include "controls_test_util.h"
#include "suite/controls.h"

using namespace controls_test;
using suite::controls::Click;
using suite::controls::ListViewOf;

namespace {

// Fills a list view through ordinary window messages, then reads the result back both by message
// and from the state that ListViewOf returns. AddRow stores the address of a Device as the item
// data, and ByName turns that address back into a name when the list sorts. The fixture gives each
// of its tests a new parent and a three-column list on the test thread, while the click test
// builds its windows on a UiThread and clicks from outside it. After a click, the tests pump
// messages or wait for idle before they read what the parent heard.
struct Device {
  const char* name;
  const char* address;
};

void InsertColumn(HWND list, int index, const char* text, int width) {
  LVCOLUMNA column{};
  // The mask names the fields that are valid, so a field set below without its bit here would be
  // ignored by the control.
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<char*>(text);
  column.iSubItem = index;
  SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

// Appends a row with its name, image and item data, then fills columns 1 and 2 by separate
// messages, because an insert carries only the text of column 0. The row keeps a pointer to
// `device`, so the device must outlive the row; the tests pass elements of kDevices, never a
// temporary.
int AddRow(HWND list, const Device& device, int image) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<char*>(device.name);
  item.iImage = image;
  item.lParam = reinterpret_cast<LPARAM>(&device);
  // The list may place the row elsewhere than asked. With LVS_SORTASCENDING, "Laptop" is requested
  // at 1 after "phone" but lands at 0, so the subitem texts must go to the returned index, not to
  // item.iItem.
  const int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEMA sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<char*>(device.address);
  SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  sub.iSubItem = 2;
  sub.pszText = const_cast<char*>("In range");
  SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  return at;
}

// Takes the column 0 texts from the list's own state in row order, so a test can compare a whole
// ordering at once.
std::vector<std::string> Names(HWND list) {
  std::vector<std::string> names;
  const auto state = ListViewOf(list);
  for (const auto& row : state->rows) names.push_back(row.texts[0]);
  return names;
}

// Deliberately not in name order: ascending gives Laptop, pda, phone, which are the elements 1, 2,
// 0. Static storage keeps the addresses held as item data valid for the whole run.
const Device kDevices[] = {
    {"phone", "00:0A:3A:00:00:02"}, {"Laptop", "00:0A:3A:00:00:01"}, {"pda", "00:0A:3A:00:00:03"}};

class ListViewTest : public ::testing::Test {
 protected:
  // The ASSERT macros return from this function at the first failure, so no column is inserted
  // into a list that was not created.
  void SetUp() override {
    ASSERT_TRUE(parent.Create());
    list = Child(parent.hwnd, WC_LISTVIEWA, "", LVS_REPORT, 7307, 500, 300);
    ASSERT_TRUE(list);
    InsertColumn(list, 0, "Device Name", 200);
    InsertColumn(list, 1, "Bluetooth Address", 150);
    InsertColumn(list, 2, "Type", 150);
  }
  // Destroying the parent destroys the child list with it, so the list needs no call of its own.
  void TearDown() override { DestroyWindow(parent.hwnd); }
  Parent parent;
  HWND list = nullptr;
};

TEST_F(ListViewTest, TheDeviceListShowsColumnsRowsAndImagesByClass) {
  // The strip is cut into images 16 pixels wide, and white pixels become transparent. The row
  // image numbers below are indexes into that strip.
  HIMAGELIST images =
      ImageList_LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(132), 16, 0, 0x00FFFFFF, IMAGE_BITMAP, 0);
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  // The rows go in against the array order, so row 1 must hold kDevices[0]. A mix-up between row
  // index and array index would show in the checks that follow.
  AddRow(list, kDevices[1], 14);
  AddRow(list, kDevices[0], 4);

  auto state = ListViewOf(list);
  ASSERT_EQ(state->columns.size(), 3u);
  EXPECT_EQ(state->columns[1].text, "Bluetooth Address");
  EXPECT_EQ(state->columns[1].width, 150);
  ASSERT_EQ(state->rows.size(), 2u);
  EXPECT_EQ(state->rows[0].texts, (std::vector<std::string>{"Laptop", "00:0A:3A:00:00:01", "In range"}));
  EXPECT_EQ(state->rows[1].image, 4);
  // Compares addresses, not contents: the item data must come back as the very pointer that was
  // passed in.
  EXPECT_EQ(reinterpret_cast<const Device*>(state->rows[1].data), &kDevices[0]);
  EXPECT_EQ(state->smallImages, images);

  // Item data and subitems read back as the program wrote them.
  LVITEMA item{};
  char text[64];
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = 1;
  item.iSubItem = 0;
  item.pszText = text;
  // The control writes into the caller's buffer and needs its size to bound the copy.
  item.cchTextMax = sizeof text;
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, "phone");
  EXPECT_EQ(item.lParam, reinterpret_cast<LPARAM>(&kDevices[0]));

  // The description shows the view and row count first, then the columns with their widths, then
  // one line per row with its image number.
  EXPECT_EQ(
      suite::controls::Describe(list),
      (std::vector<std::string>{"list (details), 2 rows", "  Device Name (200) | Bluetooth Address (150) | Type (150)",
                                "  <device types #14> Laptop | 00:0A:3A:00:00:01 | In range",
                                "  <device types #4> phone | 00:0A:3A:00:00:02 | In range"}));
  ImageList_Destroy(images);
}

// The list hands over the item data of two rows, which AddRow set to Device addresses, and passes
// on the third argument of the sort call untouched. A nonzero value there flips the sign: "Laptop"
// against "phone" is negative ascending and positive descending.
int CALLBACK ByName(LPARAM a, LPARAM b, LPARAM descending) {
  const int c = strcasecmp(reinterpret_cast<const Device*>(a)->name, reinterpret_cast<const Device*>(b)->name);
  return descending ? -c : c;
}

// Some programs answer "less" for equal rows; the sort must stand it.
int AlwaysLess(LPARAM, LPARAM, LPARAM) { return -1; }
// Makes every pair a tie, so a stable sort must leave the rows exactly as they were.
int AllEqual(LPARAM, LPARAM, LPARAM) { return 0; }

TEST_F(ListViewTest, SortingUsesTheProgramsCompareFunctionAndKeepsEqualRowsInOrder) {
  for (const Device& d : kDevices) AddRow(list, d, 0);
  // LVM_SETITEMSTATE takes the row from wParam and uses only state and stateMask, so the rest of
  // the item can stay zero.
  LVITEMA select{};
  select.state = select.stateMask = LVIS_SELECTED;
  // Row 2 is "pda" in insertion order. After the ascending sort it stands at 1, which is where the
  // selection must be found.
  SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&select));

  EXPECT_TRUE(ListView_SortItems(list, ByName, 0));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Laptop", "pda", "phone"}));
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 1) << "the selection moves with its row";
  ListView_SortItems(list, ByName, 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"phone", "pda", "Laptop"}));
  // Starts from the descending order on purpose: a sort that fell back to item text would move the
  // rows and fail here.
  ListView_SortItems(list, AllEqual, 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"phone", "pda", "Laptop"}));
  ListView_SortItems(list, AlwaysLess, 0);
  // Only the row count is checked, since a compare function that contradicts itself defines no
  // order. No row may be lost or doubled.
  EXPECT_EQ(Names(list).size(), 3u);
  EXPECT_FALSE(SendMessageA(list, LVM_SORTITEMS, 0, 0)) << "no compare function";
}

TEST_F(ListViewTest, SortStylesPlaceNewRowsByText) {
  // This list has its own single column and sort style; the fixture's list stays unused here.
  // AddRow still sends texts for columns 1 and 2, but only the names are compared.
  HWND sorted = Child(parent.hwnd, WC_LISTVIEWA, "", LVS_REPORT | LVS_SORTASCENDING | LVS_SINGLESEL, 1, 300, 200);
  InsertColumn(sorted, 0, "Name", 150);
  for (const Device& d : kDevices) AddRow(sorted, d, 0);
  EXPECT_EQ(Names(sorted), (std::vector<std::string>{"Laptop", "pda", "phone"}));

  LVITEMA select{};
  select.state = select.stateMask = LVIS_SELECTED;
  SendMessageA(sorted, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&select));
  // With LVS_SINGLESEL, selecting row 2 must clear row 0, so the count stays 1 and the search from
  // the top finds 2.
  SendMessageA(sorted, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&select));
  EXPECT_EQ(SendMessageA(sorted, LVM_GETSELECTEDCOUNT, 0, 0), 1) << "single selection";
  EXPECT_EQ(ListView_GetNextItem(sorted, -1, LVNI_SELECTED), 2);
}

TEST_F(ListViewTest, ViewsIncludeTilesWithTheirColumns) {
  struct Case {
    DWORD set;
    LRESULT result;
    DWORD view;
  };
  // The order of the cases matters. The last one asks for the unknown view 7, must get -1, and
  // must leave the details view that the case before it set.
  for (const Case& c :
       {Case{LV_VIEW_TILE, 1, LV_VIEW_TILE}, Case{LV_VIEW_LIST, 1, LV_VIEW_LIST}, Case{LV_VIEW_ICON, 1, LV_VIEW_ICON},
        Case{LV_VIEW_DETAILS, 1, LV_VIEW_DETAILS}, Case{7, -1, LV_VIEW_DETAILS}}) {
    EXPECT_EQ(SendMessageA(list, LVM_SETVIEW, c.set, 0), c.result) << c.set;
    EXPECT_EQ(ListView_GetView(list), c.view) << c.set;
  }
  // Switching the style switches the view.
  SetWindowLongA(list, GWL_STYLE, (GetWindowLongA(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_SMALLICON);
  EXPECT_EQ(ListView_GetView(list), static_cast<DWORD>(LV_VIEW_SMALLICON));

  AddRow(list, kDevices[0], 0);
  UINT columns[] = {1, 2};
  LVITEMA tile{};
  tile.mask = LVIF_COLUMNS;
  tile.iItem = 0;
  tile.cColumns = 2;
  tile.puColumns = columns;
  EXPECT_TRUE(SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tile)));
  // The list has one row, so index 3 does not exist. The call must fail and leave the tile columns
  // of row 0 as they were.
  tile.iItem = 3;
  EXPECT_FALSE(SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tile)));
  EXPECT_EQ(ListViewOf(list)->rows[0].tileColumns, (std::vector<UINT>{1, 2}));

  UINT back[4] = {};
  LVITEMA read{};
  read.mask = LVIF_COLUMNS;
  // On input cColumns is the room in the buffer, on return the number of columns written: 4 goes
  // in and 2 comes back.
  read.cColumns = 4;
  read.puColumns = back;
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(read.cColumns, 2u);
  EXPECT_EQ(back[1], 2u);
  ListView_SetView(list, LV_VIEW_TILE);
  // A tile joins the name with the texts of its chosen columns, here 1 and 2.
  EXPECT_EQ(suite::controls::Describe(list).back(), "  phone / 00:0A:3A:00:00:02 / In range");
}

// Clicks come from the test thread while the list's own thread runs its
// message loop, as a person's clicks would.
TEST(ListViewClicks, RowAndHeaderClicksSelectAndNotifyTheParent) {
  UiThread ui;
  Parent parent;
  HWND list = nullptr;
  // A window belongs to the thread that creates it, so the parent and list are made inside Run to
  // have their messages handled by the UI thread.
  ui.Run([&] {
    parent.Create();
    list = Child(parent.hwnd, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS, 7307, 500, 300);
    InsertColumn(list, 0, "Device Name", 200);
    InsertColumn(list, 1, "Bluetooth Address", 150);
    for (const Device& d : kDevices) AddRow(list, d, 0);
  });

  ASSERT_TRUE(suite::controls::ClickListRow(list, 1));
  // The click is handled on the other thread, so the test waits for it to settle before it reads
  // the list or parent.heard.
  suite::clock::RunUntilIdle();
  auto state = ListViewOf(list);
  EXPECT_TRUE(state->rows[1].selected());
  EXPECT_TRUE(state->rows[1].focused());
  EXPECT_EQ(state->selectedCount(), 1);
  // Stops the test before back() is called on an empty vector.
  ASSERT_FALSE(parent.heard.empty());
  EXPECT_EQ(parent.heard.back().code, static_cast<UINT>(NM_CLICK));
  EXPECT_EQ(parent.heard.back().item, 1);

  parent.heard.clear();
  ASSERT_TRUE(suite::controls::ClickListRow(list, 2, Click::double_));
  suite::clock::RunUntilIdle();
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2);
  std::vector<UINT> codes = parent.Codes(WM_NOTIFY);
  // Looks for the code anywhere among the notifications, so the test does not fix what else a
  // double click reports or in which order.
  EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(NM_DBLCLK)), codes.end());

  // A right click selects the row, tells NM_RCLICK, then asks for the
  // context menu at the screen point.
  parent.heard.clear();
  ASSERT_TRUE(suite::controls::ClickListRow(list, 0, Click::right));
  suite::clock::RunUntilIdle();
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);
  // The next check indexes size() - 2, which would wrap around with fewer than two messages.
  ASSERT_GE(parent.heard.size(), 2u);
  EXPECT_EQ(parent.heard[parent.heard.size() - 2].code, static_cast<UINT>(NM_RCLICK));
  EXPECT_EQ(parent.heard.back().message, static_cast<UINT>(WM_CONTEXTMENU));
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  // The expected point is the middle of row 0: the list's client origin on the screen, plus the
  // header, plus half a row.
  EXPECT_EQ(parent.heard.back().at.y,
            origin.y + suite::controls::kListHeaderHeight + suite::controls::kListRowHeight / 2);

  parent.heard.clear();
  ASSERT_TRUE(suite::controls::ClickListColumn(list, 1));
  // This list has columns 0 and 1 and rows 0 to 2, so column 2 and row 3 are the first indexes
  // past the end. Both clicks must be refused without a message, which is why exactly one entry is
  // expected below.
  EXPECT_FALSE(suite::controls::ClickListColumn(list, 2));
  EXPECT_FALSE(suite::controls::ClickListRow(list, 3));
  suite::clock::RunUntilIdle();
  ASSERT_EQ(parent.heard.size(), 1u);
  EXPECT_EQ(parent.heard[0].code, static_cast<UINT>(LVN_COLUMNCLICK));
  EXPECT_EQ(parent.heard[0].subItem, 1);
  // DestroyWindow works only on the thread that created the window, hence the last Run.
  ui.Run([&] { DestroyWindow(parent.hwnd); });
}

// Runs what the driver posted to this thread's windows.
void Pump() {
  // PM_REMOVE takes each message off the queue, and PeekMessageA returns at once when none is
  // left, so the loop ends instead of waiting.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST_F(ListViewTest, StateChangesAreToldAsItemChanges) {
  AddRow(list, kDevices[0], 0);
  AddRow(list, kDevices[1], 0);
  suite::controls::ClickListRow(list, 0);
  // Handling the first click before the second is made keeps the changes in click order.
  Pump();
  suite::controls::ClickListRow(list, 1);
  Pump();
  std::vector<std::pair<int, UINT>> changes;
  for (const Heard& h : parent.heard)
    if (h.code == LVN_ITEMCHANGED) changes.emplace_back(h.item, h.code);
  // Row 0 gains selection and focus, then loses both to row 1.
  ASSERT_EQ(changes.size(), 4u);
  // Entry 0 comes from the first click and entry 3 from the second; the size check above makes
  // both indexes valid.
  EXPECT_EQ(changes[0].first, 0);
  EXPECT_EQ(changes[3].first, 1);

  // Row 1 was selected by the second click. With row 0 gone it becomes row 0 and must keep its
  // selection.
  EXPECT_TRUE(SendMessageA(list, LVM_DELETEITEM, 0, 0));
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0) << "the selected row moved up";
  EXPECT_TRUE(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(ListView_GetItemCount(list), 0);
}

}  // namespace
