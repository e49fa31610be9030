// The "SysListView32" class: columns, rows with subitems, images, item
// data, selection and focus, sorting (kept sorted by text under
// LVS_SORTASCENDING / LVS_SORTDESCENDING, or by a program's compare
// function), the views of version 6 including the tile view, and the
// notifications a person's clicks and keys produce.
//
// Rows have fixed places (suite/controls.h gives the geometry), so a click
// at a point hits the row or header cell a person would have hit.
#include <algorithm>
#include <functional>

#include "control_state.h"
#include "suite/activation.h"
#include "suite/driver.h"

namespace suite::controls {
namespace {

struct Column {
  std::string text;
  int width = 0;
  int format = LVCFMT_LEFT;
  int subItem = 0;
};

struct Row {
  std::vector<std::string> texts{""};
  int image = 0;
  LPARAM data = 0;
  UINT state = 0;
  std::vector<UINT> tileColumns;
};

struct ListView : ControlState {
  std::vector<Column> columns;
  std::vector<Row> rows;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  DWORD extendedStyle = 0;
  bool tile = false;
  int version = 6;  // common controls version: views came with 6
  int selectionMark = -1;
  int pressedColumn = -1;  // the mouse went down on this header cell
  bool pressedRow = false;
};

struct StateChange {
  int item;
  UINT oldState, newState;
  LPARAM data;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

DWORD ViewOf(HWND hwnd, const ListView& l) { return l.tile ? LV_VIEW_TILE : (Style(hwnd) & LVS_TYPEMASK); }

bool HasHeader(HWND hwnd, const ListView& l) {
  return ViewOf(hwnd, l) == LV_VIEW_DETAILS && !(Style(hwnd) & LVS_NOCOLUMNHEADER);
}

bool Valid(const ListView& l, int item) { return item >= 0 && item < static_cast<int>(l.rows.size()); }

std::string& TextAt(Row& row, int subItem) {
  if (static_cast<int>(row.texts.size()) <= subItem) row.texts.resize(static_cast<size_t>(subItem) + 1);
  return row.texts[static_cast<size_t>(subItem)];
}

// Changes the state bits of `item` under `mask` (lock held); keeps one
// focused row, and one selected row under LVS_SINGLESEL.
void SetStateLocked(HWND hwnd, ListView& l, int item, UINT state, UINT mask, std::vector<StateChange>& changes) {
  auto apply = [&](int i, UINT s, UINT m) {
    Row& row = l.rows[static_cast<size_t>(i)];
    const UINT next = (row.state & ~m) | (s & m);
    if (next != row.state) {
      changes.push_back({i, row.state, next, row.data});
      row.state = next;
    }
  };
  const bool single = (Style(hwnd) & LVS_SINGLESEL) != 0;
  if (item == -1) {
    for (int i = 0; i < static_cast<int>(l.rows.size()); ++i) {
      UINT m = mask;
      if (single && (state & LVIS_SELECTED) && i > 0) m &= ~LVIS_SELECTED;
      if ((state & LVIS_FOCUSED) && i > 0) m &= ~LVIS_FOCUSED;
      apply(i, state, m);
    }
    return;
  }
  if (!Valid(l, item)) return;
  for (int i = 0; i < static_cast<int>(l.rows.size()); ++i) {
    if (i == item) continue;
    UINT clear = 0;
    if ((mask & state & LVIS_FOCUSED)) clear |= LVIS_FOCUSED;
    if (single && (mask & state & LVIS_SELECTED)) clear |= LVIS_SELECTED;
    if (clear) apply(i, 0, clear);
  }
  apply(item, state, mask);
}

void TellStateChanges(HWND hwnd, const std::vector<StateChange>& changes) {
  if (changes.empty()) return;
  Changed(hwnd);
  for (const StateChange& c : changes) {
    NMLISTVIEW nm{};
    nm.iItem = c.item;
    nm.uNewState = c.newState;
    nm.uOldState = c.oldState;
    nm.uChanged = LVIF_STATE;
    nm.lParam = c.data;
    NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGED);
  }
}

void SetState(HWND hwnd, ListView& l, int item, UINT state, UINT mask) {
  std::vector<StateChange> changes;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    SetStateLocked(hwnd, l, item, state, mask, changes);
    if (item >= 0 && (mask & state & LVIS_SELECTED)) l.selectionMark = item;
  }
  TellStateChanges(hwnd, changes);
}

// Where a sorted list puts a row with `text` (lock held).
int SortedPlace(HWND hwnd, const ListView& l, const std::string& text) {
  const DWORD style = Style(hwnd);
  const bool descending = (style & LVS_SORTDESCENDING) && !(style & LVS_SORTASCENDING);
  int i = 0;
  const int n = static_cast<int>(l.rows.size());
  while (i < n) {
    const int c = CompareNoCase(l.rows[static_cast<size_t>(i)].texts[0], text);
    if (descending ? c < 0 : c > 0) break;
    ++i;
  }
  return i;
}

void ApplyItem(Row& row, const LVITEMA& item, bool subItem) {
  if ((item.mask & LVIF_TEXT) && item.pszText && item.pszText != LPSTR_TEXTCALLBACKA)
    TextAt(row, subItem ? item.iSubItem : 0) = item.pszText;
  if (subItem) return;
  if (item.mask & LVIF_IMAGE) row.image = item.iImage;
  if (item.mask & LVIF_PARAM) row.data = item.lParam;
  if ((item.mask & LVIF_COLUMNS) && (item.puColumns || item.cColumns == 0))
    row.tileColumns.assign(item.puColumns, item.puColumns + item.cColumns);
}

// Stable merge sort that never reads outside the rows, whatever the
// program's compare function answers (it need not be consistent).
void MergeSort(std::vector<Row>& rows, const std::function<int(const Row&, const Row&)>& compare) {
  std::vector<Row> buffer(rows.size());
  for (size_t width = 1; width < rows.size(); width *= 2) {
    for (size_t lo = 0; lo < rows.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, rows.size()), hi = std::min(lo + 2 * width, rows.size());
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi)
        buffer[out++] = compare(rows[a], rows[b]) > 0 ? std::move(rows[b++]) : std::move(rows[a++]);
      while (a < mid) buffer[out++] = std::move(rows[a++]);
      while (b < hi) buffer[out++] = std::move(rows[b++]);
    }
    rows.swap(buffer);
  }
}

LRESULT Sort(HWND hwnd, ListView& l, LPARAM sortParam, PFNLVCOMPARE compare) {
  if (!compare) return FALSE;
  std::vector<Row> rows;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    rows = l.rows;
  }
  // The compare function runs without the lock: it may read the list.
  MergeSort(rows, [&](const Row& a, const Row& b) { return compare(a.data, b.data, sortParam); });
  {
    std::lock_guard<std::mutex> guard(StateLock());
    if (rows.size() != l.rows.size()) return FALSE;
    l.rows = std::move(rows);
  }
  Changed(hwnd);
  return TRUE;
}

int RowAt(HWND hwnd, const ListView& l, int y) {
  const int top = HasHeader(hwnd, l) ? kListHeaderHeight : 0;
  if (y < top) return -1;
  const int row = (y - top) / kListRowHeight;
  return Valid(l, row) ? row : -1;
}

int ColumnAt(const ListView& l, int x) {
  int left = 0;
  for (int i = 0; i < static_cast<int>(l.columns.size()); ++i) {
    left += l.columns[static_cast<size_t>(i)].width;
    if (x < left) return i;
  }
  return -1;
}

void NotifyActivate(HWND hwnd, UINT code, int item, POINT at) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.ptAction = at;
  {
    auto l = StateOf<ListView>(hwnd);
    std::lock_guard<std::mutex> guard(StateLock());
    if (l && Valid(*l, item)) nm.lParam = l->rows[static_cast<size_t>(item)].data;
  }
  NotifyParent(hwnd, nm.hdr, code);
}

// A press on a row selects it alone (or keeps a selection it belongs to,
// for the right button); a press elsewhere clears the selection.
void PressRow(HWND hwnd, ListView& l, int row, bool right) {
  if (row < 0) {
    SetState(hwnd, l, -1, 0, LVIS_SELECTED);
    return;
  }
  bool selected;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    selected = (l.rows[static_cast<size_t>(row)].state & LVIS_SELECTED) != 0;
  }
  if (!(right && selected)) {
    std::vector<StateChange> changes;
    {
      std::lock_guard<std::mutex> guard(StateLock());
      for (int i = 0; i < static_cast<int>(l.rows.size()); ++i)
        if (i != row) SetStateLocked(hwnd, l, i, 0, LVIS_SELECTED, changes);
    }
    TellStateChanges(hwnd, changes);
  }
  SetState(hwnd, l, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

LRESULT Mouse(HWND hwnd, ListView& l, UINT message, LPARAM lParam) {
  const POINT at{PointX(lParam), PointY(lParam)};
  int row, column = -1;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    row = RowAt(hwnd, l, at.y);
    if (HasHeader(hwnd, l) && at.y < kListHeaderHeight) column = ColumnAt(l, at.x);
  }
  const bool inHeader = HasHeader(hwnd, l) && at.y < kListHeaderHeight;
  switch (message) {
    case WM_LBUTTONDOWN:
      if (inHeader) {
        l.pressedColumn = column;
        return 0;
      }
      PressRow(hwnd, l, row, false);
      l.pressedRow = true;
      return 0;
    case WM_LBUTTONUP:
      if (l.pressedColumn >= 0 && inHeader && column == l.pressedColumn && !(Style(hwnd) & LVS_NOSORTHEADER)) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = column;
        nm.ptAction = at;
        l.pressedColumn = -1;
        NotifyParent(hwnd, nm.hdr, LVN_COLUMNCLICK);
        return 0;
      }
      l.pressedColumn = -1;
      if (l.pressedRow) {
        l.pressedRow = false;
        NotifyActivate(hwnd, NM_CLICK, row, at);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (inHeader) return 0;
      PressRow(hwnd, l, row, false);
      NotifyActivate(hwnd, NM_DBLCLK, row, at);
      if (row >= 0) NotifyActivate(hwnd, LVN_ITEMACTIVATE, row, at);
      return 0;
    case WM_RBUTTONDOWN: {
      if (inHeader) return 0;
      PressRow(hwnd, l, row, true);
      NMITEMACTIVATE nm{};
      nm.iItem = row;
      nm.ptAction = at;
      if (!NotifyParent(hwnd, nm.hdr, NM_RCLICK)) {
        POINT screen = at;
        ClientToScreen(hwnd, &screen);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
      }
      return 0;
    }
    default:  // WM_RBUTTONUP: the press already asked for the menu
      return 0;
  }
}

void Key(HWND hwnd, ListView& l, WPARAM vk) {
  NMLVKEYDOWN nm{};
  nm.wVKey = static_cast<WORD>(vk);
  NotifyParent(hwnd, nm.hdr, LVN_KEYDOWN);
  int focus = -1, count;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    count = static_cast<int>(l.rows.size());
    for (int i = 0; i < count; ++i)
      if (l.rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) focus = i;
  }
  int next;
  switch (vk) {
    case VK_UP:
      next = std::max(0, focus - 1);
      break;
    case VK_DOWN:
      next = std::min(count - 1, focus + 1);
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = count - 1;
      break;
    case VK_RETURN:
      if (focus >= 0) NotifyActivate(hwnd, LVN_ITEMACTIVATE, focus, POINT{});
      return;
    default:
      return;
  }
  if (count > 0 && next != focus) PressRow(hwnd, l, next, false);
}

LRESULT InsertItem(HWND hwnd, ListView& l, const LVITEMA* item) {
  if (!item || item->iSubItem != 0) return -1;
  int index;
  std::vector<StateChange> changes;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    Row row;
    ApplyItem(row, *item, false);
    if (Style(hwnd) & (LVS_SORTASCENDING | LVS_SORTDESCENDING))
      index = SortedPlace(hwnd, l, row.texts[0]);
    else
      index = std::clamp(item->iItem, 0, static_cast<int>(l.rows.size()));
    l.rows.insert(l.rows.begin() + index, std::move(row));
    if (l.selectionMark >= index) ++l.selectionMark;
    if (item->mask & LVIF_STATE) SetStateLocked(hwnd, l, index, item->state, item->stateMask, changes);
  }
  Changed(hwnd);
  TellStateChanges(hwnd, changes);
  return index;
}

LRESULT SetItem(HWND hwnd, ListView& l, const LVITEMA* item) {
  if (!item) return FALSE;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    if (!Valid(l, item->iItem) || item->iSubItem < 0) return FALSE;
    ApplyItem(l.rows[static_cast<size_t>(item->iItem)], *item, item->iSubItem > 0);
  }
  if ((item->mask & LVIF_STATE) && item->iSubItem == 0) SetState(hwnd, l, item->iItem, item->state, item->stateMask);
  Changed(hwnd);
  return TRUE;
}

LRESULT GetItem(ListView& l, LVITEMA* item) {
  if (!item) return FALSE;
  std::lock_guard<std::mutex> guard(StateLock());
  if (!Valid(l, item->iItem) || item->iSubItem < 0) return FALSE;
  Row& row = l.rows[static_cast<size_t>(item->iItem)];
  if (item->mask & LVIF_TEXT) CopyOut(TextAt(row, item->iSubItem), item->pszText, item->cchTextMax);
  if (item->iSubItem > 0) return TRUE;
  if (item->mask & LVIF_IMAGE) item->iImage = row.image;
  if (item->mask & LVIF_PARAM) item->lParam = row.data;
  if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
  if (item->mask & LVIF_COLUMNS) {
    const size_t n = std::min<size_t>(item->cColumns, row.tileColumns.size());
    if (item->puColumns) std::copy_n(row.tileColumns.begin(), n, item->puColumns);
    item->cColumns = static_cast<UINT>(row.tileColumns.size());
  }
  return TRUE;
}

LRESULT DeleteItem(HWND hwnd, ListView& l, int item) {
  LPARAM data;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    if (!Valid(l, item)) return FALSE;
    data = l.rows[static_cast<size_t>(item)].data;
  }
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.lParam = data;
  NotifyParent(hwnd, nm.hdr, LVN_DELETEITEM);
  {
    std::lock_guard<std::mutex> guard(StateLock());
    if (!Valid(l, item)) return FALSE;
    l.rows.erase(l.rows.begin() + item);
    if (l.selectionMark == item)
      l.selectionMark = -1;
    else if (l.selectionMark > item)
      --l.selectionMark;
  }
  Changed(hwnd);
  return TRUE;
}

LRESULT DeleteAll(HWND hwnd, ListView& l) {
  NMLISTVIEW all{};
  all.iItem = -1;
  // A nonzero answer says the parent wants no notice per row.
  const bool perRow = !NotifyParent(hwnd, all.hdr, LVN_DELETEALLITEMS);
  std::vector<LPARAM> data;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    for (const Row& r : l.rows) data.push_back(r.data);
  }
  if (perRow)
    for (size_t i = 0; i < data.size(); ++i) {
      NMLISTVIEW nm{};
      nm.iItem = static_cast<int>(i);
      nm.lParam = data[i];
      NotifyParent(hwnd, nm.hdr, LVN_DELETEITEM);
    }
  {
    std::lock_guard<std::mutex> guard(StateLock());
    l.rows.clear();
    l.selectionMark = -1;
  }
  Changed(hwnd);
  return TRUE;
}

LRESULT NextItem(const ListView& l, int start, UINT flags) {
  const UINT want = (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0) |
                    (flags & LVNI_CUT ? LVIS_CUT : 0) | (flags & LVNI_DROPHILITED ? LVIS_DROPHILITED : 0);
  const int n = static_cast<int>(l.rows.size());
  const int step = (flags & LVNI_ABOVE) ? -1 : 1;
  for (int i = start < 0 ? (step > 0 ? 0 : n - 1) : start + step; i >= 0 && i < n; i += step)
    if ((l.rows[static_cast<size_t>(i)].state & want) == want) return i;
  return -1;
}

LRESULT FindItem(const ListView& l, int start, const LVFINDINFOA* find) {
  if (!find) return -1;
  const int n = static_cast<int>(l.rows.size());
  for (int i = start < 0 ? 0 : start + 1; i < n; ++i) {
    const Row& row = l.rows[static_cast<size_t>(i)];
    if ((find->flags & LVFI_PARAM) && row.data == find->lParam) return i;
    if ((find->flags & (LVFI_STRING | LVFI_PARTIAL)) && find->psz) {
      const bool hit = (find->flags & LVFI_PARTIAL) ? StartsWithNoCase(row.texts[0], find->psz)
                                                    : CompareNoCase(row.texts[0], find->psz) == 0;
      if (hit) return i;
    }
  }
  return -1;
}

int AutoWidth(const ListView& l, size_t column, bool header) {
  const int sub = l.columns[column].subItem;
  size_t longest = header ? l.columns[column].text.size() : 0;
  for (const Row& r : l.rows)
    if (static_cast<int>(r.texts.size()) > sub) longest = std::max(longest, r.texts[static_cast<size_t>(sub)].size());
  return static_cast<int>(longest) * 7 + 12;
}

}  // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto created = std::make_shared<ListView>();
    created->version = actctx::CommonControlsVersion();
    Attach(hwnd, created);
  }
  auto l = StateOf<ListView>(hwnd);
  if (!l || message == WM_NCDESTROY) {
    if (message == WM_NCDESTROY) Detach(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
  switch (message) {
    case LVM_INSERTCOLUMNA: {
      const auto* c = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (!c) return -1;
      int at;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        at = std::clamp(index, 0, static_cast<int>(l->columns.size()));
        Column column;
        if ((c->mask & LVCF_TEXT) && c->pszText) column.text = c->pszText;
        if (c->mask & LVCF_WIDTH) column.width = c->cx;
        if (c->mask & LVCF_FMT) column.format = c->fmt;
        column.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
        l->columns.insert(l->columns.begin() + at, std::move(column));
      }
      Changed(hwnd);
      return at;
    }
    case LVM_SETCOLUMNA:
    case LVM_GETCOLUMNA: {
      auto* c = reinterpret_cast<LVCOLUMNA*>(lParam);
      {
        std::lock_guard<std::mutex> guard(StateLock());
        if (!c || index < 0 || index >= static_cast<int>(l->columns.size())) return FALSE;
        Column& column = l->columns[static_cast<size_t>(index)];
        if (message == LVM_GETCOLUMNA) {
          if (c->mask & LVCF_TEXT) CopyOut(column.text, c->pszText, c->cchTextMax);
          if (c->mask & LVCF_WIDTH) c->cx = column.width;
          if (c->mask & LVCF_FMT) c->fmt = column.format;
          if (c->mask & LVCF_SUBITEM) c->iSubItem = column.subItem;
          return TRUE;
        }
        if ((c->mask & LVCF_TEXT) && c->pszText) column.text = c->pszText;
        if (c->mask & LVCF_WIDTH) column.width = c->cx;
        if (c->mask & LVCF_FMT) column.format = c->fmt;
        if (c->mask & LVCF_SUBITEM) column.subItem = c->iSubItem;
      }
      Changed(hwnd);
      return TRUE;
    }
    case LVM_DELETECOLUMN: {
      {
        std::lock_guard<std::mutex> guard(StateLock());
        if (index < 0 || index >= static_cast<int>(l->columns.size())) return FALSE;
        l->columns.erase(l->columns.begin() + index);
      }
      Changed(hwnd);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      std::lock_guard<std::mutex> guard(StateLock());
      return index >= 0 && index < static_cast<int>(l->columns.size()) ? l->columns[static_cast<size_t>(index)].width
                                                                       : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      {
        std::lock_guard<std::mutex> guard(StateLock());
        if (index < 0 || index >= static_cast<int>(l->columns.size())) return FALSE;
        const int cx = static_cast<SHORT>(LOWORD(lParam));
        l->columns[static_cast<size_t>(index)].width =
            cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER
                ? AutoWidth(*l, static_cast<size_t>(index), cx == LVSCW_AUTOSIZE_USEHEADER)
                : cx;
      }
      Changed(hwnd);
      return TRUE;
    }
    case LVM_INSERTITEMA:
      return InsertItem(hwnd, *l, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMA:
      return SetItem(hwnd, *l, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMA:
      return GetItem(*l, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMTEXTA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      if (!item) return FALSE;
      LVITEMA text = *item;
      text.iItem = index;
      text.mask = LVIF_TEXT;
      return SetItem(hwnd, *l, &text);
    }
    case LVM_GETITEMTEXTA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      if (!item) return 0;
      std::lock_guard<std::mutex> guard(StateLock());
      if (!Valid(*l, index) || item->iSubItem < 0) return 0;
      return CopyOut(TextAt(l->rows[static_cast<size_t>(index)], item->iSubItem), item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (!item) return FALSE;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        if (index != -1 && !Valid(*l, index)) return FALSE;
      }
      SetState(hwnd, *l, index, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      std::lock_guard<std::mutex> guard(StateLock());
      return Valid(*l, index) ? (l->rows[static_cast<size_t>(index)].state & static_cast<UINT>(lParam)) : 0;
    }
    case LVM_GETNEXTITEM: {
      std::lock_guard<std::mutex> guard(StateLock());
      return NextItem(*l, index, LOWORD(lParam));
    }
    case LVM_FINDITEMA: {
      std::lock_guard<std::mutex> guard(StateLock());
      return FindItem(*l, index, reinterpret_cast<const LVFINDINFOA*>(lParam));
    }
    case LVM_GETSELECTEDCOUNT: {
      std::lock_guard<std::mutex> guard(StateLock());
      return std::count_if(l->rows.begin(), l->rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    }
    case LVM_GETSELECTIONMARK: {
      std::lock_guard<std::mutex> guard(StateLock());
      return l->selectionMark;
    }
    case LVM_SETSELECTIONMARK: {
      std::lock_guard<std::mutex> guard(StateLock());
      const int old = l->selectionMark;
      l->selectionMark = static_cast<int>(lParam);
      return old;
    }
    case LVM_DELETEITEM:
      return DeleteItem(hwnd, *l, index);
    case LVM_DELETEALLITEMS:
      return DeleteAll(hwnd, *l);
    case LVM_GETITEMCOUNT: {
      std::lock_guard<std::mutex> guard(StateLock());
      return static_cast<LRESULT>(l->rows.size());
    }
    case LVM_SETIMAGELIST:
    case LVM_GETIMAGELIST: {
      if (wParam > LVSIL_STATE) return 0;
      HIMAGELIST old;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        old = l->images[wParam];
        if (message == LVM_GETIMAGELIST) return reinterpret_cast<LRESULT>(old);
        l->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      }
      Changed(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_SORTITEMS:
      return Sort(hwnd, *l, static_cast<LPARAM>(wParam), reinterpret_cast<PFNLVCOMPARE>(lParam));
    case LVM_SETVIEW: {
      if (l->version < 6) return 0;  // a message version 5 does not know
      if (wParam > LV_VIEW_MAX) return -1;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        l->tile = wParam == LV_VIEW_TILE;
      }
      if (wParam != LV_VIEW_TILE)
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((Style(hwnd) & ~LVS_TYPEMASK) | static_cast<DWORD>(wParam)));
      Changed(hwnd);
      return 1;
    }
    case LVM_GETVIEW: {
      if (l->version < 6) return 0;
      std::lock_guard<std::mutex> guard(StateLock());
      return ViewOf(hwnd, *l);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        old = l->extendedStyle;
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        l->extendedStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      }
      Changed(hwnd);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: {
      std::lock_guard<std::mutex> guard(StateLock());
      return l->extendedStyle;
    }
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      RECT client{};
      GetClientRect(hwnd, &client);
      std::lock_guard<std::mutex> guard(StateLock());
      if (!rect || !Valid(*l, index)) return FALSE;
      const int top = (HasHeader(hwnd, *l) ? kListHeaderHeight : 0) + index * kListRowHeight;
      *rect = RECT{0, top, client.right, top + kListRowHeight};
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!hit) return -1;
      std::lock_guard<std::mutex> guard(StateLock());
      hit->iItem = RowAt(hwnd, *l, hit->pt.y);
      hit->iSubItem = hit->iItem >= 0 ? std::max(0, ColumnAt(*l, hit->pt.x)) : 0;
      hit->flags = hit->iItem >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
      return hit->iItem;
    }
    case LVM_ENSUREVISIBLE:
      return TRUE;
    case LVM_GETTOPINDEX:
      return 0;
    case LVM_GETCOUNTPERPAGE: {
      RECT client{};
      GetClientRect(hwnd, &client);
      return std::max<LONG>(1, (client.bottom - kListHeaderHeight) / kListRowHeight);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (!IsWindowEnabled(hwnd)) return 0;
      return Mouse(hwnd, *l, message, lParam);
    case WM_KEYDOWN:
      Key(hwnd, *l, wParam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

int ListViewState::selectedCount() const {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const ListRow& r) { return r.selected(); }));
}

std::optional<ListViewState> ListViewOf(HWND hwnd) {
  auto l = StateOf<ListView>(hwnd);
  if (!l) return std::nullopt;
  std::lock_guard<std::mutex> guard(StateLock());
  ListViewState state;
  state.view = ViewOf(hwnd, *l);
  state.extendedStyle = l->extendedStyle;
  for (const Column& c : l->columns) state.columns.push_back({c.text, c.width, c.format});
  for (const Row& r : l->rows) {
    ListRow row{r.texts, r.image, r.data, r.state, r.tileColumns};
    // Subitems follow the columns.
    if (row.texts.size() < l->columns.size()) row.texts.resize(l->columns.size());
    state.rows.push_back(std::move(row));
  }
  state.normalImages = l->images[LVSIL_NORMAL];
  state.smallImages = l->images[LVSIL_SMALL];
  state.stateImages = l->images[LVSIL_STATE];
  return state;
}

bool ClickListRow(HWND list, int row, Click click) {
  auto state = ListViewOf(list);
  if (!state || row < 0 || row >= static_cast<int>(state->rows.size())) return false;
  const bool header = state->view == LV_VIEW_DETAILS && !(GetWindowLongA(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
  const POINT at{4, (header ? kListHeaderHeight : 0) + row * kListRowHeight + kListRowHeight / 2};
  switch (click) {
    case Click::single:
      return driver::ClickAt(list, at);
    case Click::double_:
      return driver::ClickAt(list, at, driver::Button::left, 2);
    case Click::right:
      return driver::ClickAt(list, at, driver::Button::right);
  }
  return false;
}

bool ClickListColumn(HWND list, int column) {
  auto state = ListViewOf(list);
  if (!state || state->view != LV_VIEW_DETAILS || column < 0 || column >= static_cast<int>(state->columns.size()))
    return false;
  int left = 0;
  for (int i = 0; i < column; ++i) left += state->columns[static_cast<size_t>(i)].width;
  return driver::ClickAt(list,
                         POINT{left + state->columns[static_cast<size_t>(column)].width / 2, kListHeaderHeight / 2});
}

std::vector<std::string> DescribeListView(HWND hwnd) {
  auto state = ListViewOf(hwnd);
  if (!state) return {};
  static const char* const kViews[] = {"icons", "details", "small icons", "list", "tiles"};
  std::vector<std::string> lines{std::string("list (") + kViews[state->view] + "), " +
                                 std::to_string(state->rows.size()) + " rows"};
  const bool details = state->view == LV_VIEW_DETAILS;
  if (details && !state->columns.empty()) {
    std::string header = "  ";
    for (size_t i = 0; i < state->columns.size(); ++i)
      header += (i ? " | " : "") + state->columns[i].text + " (" + std::to_string(state->columns[i].width) + ")";
    lines.push_back(header);
  }
  HIMAGELIST images =
      state->view == LV_VIEW_ICON || state->view == LV_VIEW_TILE ? state->normalImages : state->smallImages;
  for (const ListRow& row : state->rows) {
    std::string line = row.selected() ? "> " : "  ";
    const std::string image = ImageText(ImageAt(images, row.image));
    if (!image.empty()) line += image + " ";
    line += row.texts[0];
    if (details)
      for (size_t i = 1; i < state->columns.size() && i < row.texts.size(); ++i) line += " | " + row.texts[i];
    if (state->view == LV_VIEW_TILE)
      for (UINT c : row.tileColumns)
        if (c < row.texts.size()) line += " / " + row.texts[c];
    lines.push_back(line);
  }
  return lines;
}

}  // namespace suite::controls
