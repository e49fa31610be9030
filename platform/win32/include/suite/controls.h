// What a person sees of the standard and common controls, and the test
// driver's actions on them.
//
// Each reader returns a copy of the control's state taken at the call (or
// nothing when the window is not a control of that kind), so a test or a
// renderer may read a control whose thread is busy or blocked.  Changes
// are reported to the window observers as WindowChange::content.
//
// The actions act as a person would, through the test driver
// (suite/driver.h): the pointer moves onto the row or header cell and the
// mouse messages are posted to the control (through whatever procedure
// subclasses it); then the programs settle.  They refuse, as the driver
// does, a control that is hidden, disabled or behind a modal box.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commctrl.h"

namespace suite::controls {

// One image of an image list or a picture control.
struct ImageRef {
  std::string description;  // what the resource shows
  int id = 0;               // the resource's identifier
  int index = 0;            // the image within a bitmap strip
  int count = 1;            // images in the strip it comes from
  int width = 0, height = 0;
};
std::vector<ImageRef> ImagesOf(HIMAGELIST list);
// An HICON or HBITMAP loaded from a module's resources.
std::optional<ImageRef> ImageOfHandle(const void* handle);

struct ButtonState {
  int check = BST_UNCHECKED;
  bool pushed = false;
  bool checkable = false;  // check boxes and radio buttons
  HANDLE image = nullptr;
};
std::optional<ButtonState> ButtonOf(HWND hwnd);

struct StaticState {
  HANDLE image = nullptr;  // STM_SETICON / STM_SETIMAGE, or the template's icon
  UINT imageType = 0;      // IMAGE_ICON or IMAGE_BITMAP
};
std::optional<StaticState> StaticOf(HWND hwnd);

struct EditState {
  std::string text;
  bool readOnly = false;
  UINT limit = 0;
  int lineCount = 1;
  int firstVisibleLine = 0;
  int visibleLines = 1;
  DWORD selStart = 0, selEnd = 0;
  bool rich = false;
};
std::optional<EditState> EditOf(HWND hwnd);

struct ComboState {
  std::vector<std::string> items;
  std::vector<ULONG_PTR> data;
  int selected = -1;
  bool dropped = false;
};
std::optional<ComboState> ComboOf(HWND hwnd);

struct ListColumn {
  std::string text;
  int width = 0;
  int format = LVCFMT_LEFT;
};
struct ListRow {
  std::vector<std::string> texts;  // item text, then the subitems
  int image = -1;
  LPARAM data = 0;
  UINT state = 0;  // LVIS_ bits
  std::vector<UINT> tileColumns;
  bool selected() const { return (state & LVIS_SELECTED) != 0; }
  bool focused() const { return (state & LVIS_FOCUSED) != 0; }
};
struct ListViewState {
  DWORD view = LV_VIEW_ICON;
  DWORD extendedStyle = 0;
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
  HIMAGELIST normalImages = nullptr, smallImages = nullptr, stateImages = nullptr;
  int selectedCount() const;
};
std::optional<ListViewState> ListViewOf(HWND hwnd);

struct ProgressState {
  int low = 0, high = 100, pos = 0;
};
std::optional<ProgressState> ProgressOf(HWND hwnd);

struct AnimateState {
  bool open = false;
  int clip = 0;  // resource identifier of the open clip
  std::string description;
  int frames = 0;
  bool playing = false;              // on the suite clock, now
  int frame = 0;                     // the frame shown now
  int from = 0, to = 0, repeat = 0;  // the last ACM_PLAY
};
std::optional<AnimateState> AnimateOf(HWND hwnd);

// The time one frame of a clip is shown.
constexpr unsigned kAnimateFrameMs = 100;

// Geometry a person clicks by: rows start below the header, one row per
// `kListRowHeight` pixels; header cells follow the column widths.
constexpr int kListHeaderHeight = 20;
constexpr int kListRowHeight = 17;
constexpr int kEditLineHeight = 13;

// The test driver's actions.  False when the window is not such a control
// or the row, column or entry does not exist.
enum class Click { single, double_, right };
bool ClickListRow(HWND list, int row, Click click = Click::single);
bool ClickListColumn(HWND list, int column);
// Drops the list down, selects the entry and closes it (CBN_SELCHANGE).
bool ChooseComboItem(HWND combo, int index);
bool ChooseComboItem(HWND combo, const std::string& text);
// Types text into an edit control: one WM_CHAR per byte, sent when the
// control is the caller's own, else posted (no focus or key state needed).
bool TypeInto(HWND edit, const std::string& text);

// What a person sees of a control, as text lines (empty when `hwnd` is not
// one of these controls); the headless renderer shows them under the
// window's title line.
std::vector<std::string> Describe(HWND hwnd);

}  // namespace suite::controls
