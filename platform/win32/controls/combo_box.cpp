// The "ComboBox" class: a list of texts with item data, kept sorted under
// CBS_SORT, one selection shown as the box's text, and the drop-down list
// a person opens to choose an entry (CBN_SELCHANGE only for a person's
// choice, never for CB_SETCURSEL).
#include <algorithm>

#include "control_state.h"
#include "suite/driver.h"

namespace suite::controls {
namespace {

// Holds the entries and the selection of a combo box and answers the CB_ messages on them.
// ComboBoxProc changes the list under StateLock, then releases it before it updates the shown text
// or notifies the parent, since ShowSelection takes the same lock. A program's messages and a
// person's choice take separate paths: ChooseComboItem delivers kDriverChooseItem, whose handler
// sends the whole series of notifications. ComboOf copies the state, and both ChooseComboItem and
// DescribeComboBox work from that copy.
struct Entry {
  std::string text;
  ULONG_PTR data = 0;
};

struct Combo : ControlState {
  std::vector<Entry> entries;
  // Index into the entries, or -1 for none. Each insertion or deletion before it must shift it, so
  // that it goes on naming the same entry.
  int selected = -1;
  bool dropped = false;
};

bool Sorted(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & CBS_SORT) != 0; }

// The box shows the selected entry's text (lock not held).
void ShowSelection(HWND hwnd, Combo& c) {
  // Copied under the lock, so the pointer passed on below stays valid if the list changes after
  // the release. With no selection the box's text becomes empty.
  std::string text;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    if (c.selected >= 0) text = c.entries[static_cast<size_t>(c.selected)].text;
  }
  // Goes straight to DefWindowProcA: a WM_SETTEXT sent to the window would reach ComboBoxProc,
  // which for a drop-down list selects the entry and calls ShowSelection again, without end.
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  Changed(hwnd);
}

// The first entry after `start` (wrapping) that matches.
int Search(const Combo& c, WPARAM start, const std::string& text, bool exact) {
  const int n = static_cast<int>(c.entries.size());
  const int from = static_cast<int>(static_cast<LONG_PTR>(start));
  for (int k = 1; k <= n; ++k) {
    // The start entry itself is tried last: with 4 entries and start 2 the order is 3, 0, 1, 2.
    // Any negative start counts as -1, so the search begins at entry 0. An empty list never enters
    // the loop, so there is no division by zero.
    const int i = ((from < 0 ? -1 : from) + k) % n;
    const std::string& t = c.entries[static_cast<size_t>(i)].text;
    if (exact ? CompareNoCase(t, text) == 0 : StartsWithNoCase(t, text)) return i;
  }
  return CB_ERR;
}

// Serves both ways of adding. CB_ADDSTRING (add set) ignores the index and appends or sorts;
// CB_INSERTSTRING uses the index even under CBS_SORT. The result is the place the entry got, and a
// null text is stored as an empty one.
LRESULT Insert(HWND hwnd, Combo& c, int index, LPCSTR text, bool add) {
  if (!text) text = "";
  {
    std::lock_guard<std::mutex> guard(StateLock());
    const int n = static_cast<int>(c.entries.size());
    if (add && Sorted(hwnd)) {
      // Walks past every entry that is less or equal, so equal texts keep their order of arrival:
      // adding "beta" to "Apple", "Beta", "Cow" gives index 2.
      index = 0;
      while (index < n && CompareNoCase(c.entries[static_cast<size_t>(index)].text, text) <= 0) ++index;
    } else if (add || index < 0 || index > n) {
      // An explicit index past the end is refused, while a negative one appends. An index equal to
      // the count passes both tests and also lands at the end.
      if (!add && index > n) return CB_ERR;
      index = n;
    }
    c.entries.insert(c.entries.begin() + index, Entry{text, 0});
    // With entry 2 selected, an insertion at 1 moves the selection to 3. No selection (-1) stays
    // as it is, because index is never negative here.
    if (c.selected >= index) ++c.selected;
  }
  Changed(hwnd);
  return index;
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) Attach(hwnd, std::make_shared<Combo>());
  auto c = StateOf<Combo>(hwnd);
  if (!c || message == WM_NCDESTROY) {
    if (message == WM_NCDESTROY) Detach(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
  // Looks at the list afresh at each call, so the answer can change once a notification has let
  // the program run.
  auto valid = [&] { return index >= 0 && index < static_cast<int>(c->entries.size()); };
  switch (message) {
    case CB_ADDSTRING:
      return Insert(hwnd, *c, -1, reinterpret_cast<LPCSTR>(lParam), true);
    case CB_INSERTSTRING:
      return Insert(hwnd, *c, index, reinterpret_cast<LPCSTR>(lParam), false);
    case CB_DELETESTRING: {
      bool lostSelection = false;
      LRESULT left;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        if (!valid()) return CB_ERR;
        c->entries.erase(c->entries.begin() + index);
        if (c->selected == index) {
          c->selected = -1;
          lostSelection = true;
        } else if (c->selected > index) {
          // Deleting entry 1 while 3 is selected leaves the same entry selected, now as 2.
          --c->selected;
        }
        left = static_cast<LRESULT>(c->entries.size());
      }
      if (lostSelection) ShowSelection(hwnd, *c);
      Changed(hwnd);
      return left;
    }
    case CB_RESETCONTENT: {
      std::lock_guard<std::mutex> guard(StateLock());
      c->entries.clear();
      c->selected = -1;
    }
      // The block above has closed and released the lock, which ShowSelection needs to take for
      // itself.
      ShowSelection(hwnd, *c);
      return CB_OKAY;
    case CB_GETCOUNT: {
      std::lock_guard<std::mutex> guard(StateLock());
      return static_cast<LRESULT>(c->entries.size());
    }
    case CB_GETCURSEL: {
      std::lock_guard<std::mutex> guard(StateLock());
      return c->selected;
    }
    case CB_SETCURSEL: {
      {
        std::lock_guard<std::mutex> guard(StateLock());
        // An index outside the list, -1 included, clears the selection. The answer is then CB_ERR
        // although the clearing took place.
        c->selected = valid() ? index : -1;
      }
      ShowSelection(hwnd, *c);
      return valid() ? index : CB_ERR;
    }
    case CB_GETLBTEXT: {
      std::lock_guard<std::mutex> guard(StateLock());
      if (!valid() || !lParam) return CB_ERR;
      // The caller sized its buffer by CB_GETLBTEXTLEN.
      const std::string& text = c->entries[static_cast<size_t>(index)].text;
      return CopyOut(text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(text.size()) + 1);
    }
    case CB_GETLBTEXTLEN: {
      std::lock_guard<std::mutex> guard(StateLock());
      return valid() ? static_cast<LRESULT>(c->entries[static_cast<size_t>(index)].text.size()) : CB_ERR;
    }
    case CB_GETITEMDATA: {
      std::lock_guard<std::mutex> guard(StateLock());
      return valid() ? static_cast<LRESULT>(c->entries[static_cast<size_t>(index)].data) : CB_ERR;
    }
    case CB_SETITEMDATA: {
      std::lock_guard<std::mutex> guard(StateLock());
      if (!valid()) return CB_ERR;
      c->entries[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
      return CB_OKAY;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT: {
      if (!lParam) return CB_ERR;
      std::lock_guard<std::mutex> guard(StateLock());
      return Search(*c, wParam, reinterpret_cast<LPCSTR>(lParam), message == CB_FINDSTRINGEXACT);
    }
    case CB_SELECTSTRING: {
      if (!lParam) return CB_ERR;
      int found;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        // Matches by prefix, starting after wParam. When nothing matches, the old selection and
        // text remain.
        found = Search(*c, wParam, reinterpret_cast<LPCSTR>(lParam), false);
        if (found == CB_ERR) return CB_ERR;
        c->selected = found;
      }
      ShowSelection(hwnd, *c);
      return found;
    }
    case CB_SHOWDROPDOWN: {
      const bool drop = wParam != 0;
      if (drop == c->dropped) return TRUE;
      // CBN_DROPDOWN goes out before the list counts as open, which gives the program a chance to
      // fill it; CBN_CLOSEUP follows once it counts as closed. Asking for the state it already has
      // sends neither.
      if (drop) NotifyCommand(hwnd, CBN_DROPDOWN);
      {
        std::lock_guard<std::mutex> guard(StateLock());
        c->dropped = drop;
      }
      Changed(hwnd);
      if (!drop) NotifyCommand(hwnd, CBN_CLOSEUP);
      return TRUE;
    }
    case CB_GETDROPPEDSTATE: {
      std::lock_guard<std::mutex> guard(StateLock());
      return c->dropped;
    }
    case kDriverChooseItem: {
      // A person opens the list and clicks an entry.
      if (!IsWindowEnabled(hwnd)) return FALSE;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        // Tested before the first notification, so a bad index leaves no trace with the parent.
        if (!valid()) return FALSE;
      }
      NotifyCommand(hwnd, CBN_DROPDOWN);
      {
        std::lock_guard<std::mutex> guard(StateLock());
        c->dropped = true;
        if (!valid()) return FALSE;  // the program changed the list meanwhile
        c->selected = index;
      }
      // The text is updated before the notifications below, so their handlers find the new choice
      // in both CB_GETCURSEL and the window text. CBN_SELCHANGE comes last, and also when the same
      // entry is chosen again.
      ShowSelection(hwnd, *c);
      NotifyCommand(hwnd, CBN_SELENDOK);
      {
        std::lock_guard<std::mutex> guard(StateLock());
        c->dropped = false;
      }
      Changed(hwnd);
      NotifyCommand(hwnd, CBN_CLOSEUP);
      NotifyCommand(hwnd, CBN_SELCHANGE);
      return TRUE;
    }
    case WM_SETTEXT: {
      // A drop-down list shows only its entries: the text selects one.
      if ((GetWindowLongA(hwnd, GWL_STYLE) & 3) != CBS_DROPDOWNLIST)
        return DefWindowProcA(hwnd, message, wParam, lParam);
      if (!lParam) return CB_ERR;
      int found;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        // Starting at -1 covers the list from its first entry. Case is ignored, and the box then
        // shows the entry's own spelling: setting "blue" selects and shows "Blue".
        found = Search(*c, static_cast<WPARAM>(-1), reinterpret_cast<LPCSTR>(lParam), true);
        if (found == CB_ERR) return CB_ERR;
        c->selected = found;
      }
      ShowSelection(hwnd, *c);
      return TRUE;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

std::optional<ComboState> ComboOf(HWND hwnd) {
  auto c = StateOf<Combo>(hwnd);
  if (!c) return std::nullopt;
  std::lock_guard<std::mutex> guard(StateLock());
  ComboState state;
  // The two lists run in parallel: data[i] belongs to items[i].
  for (const Entry& e : c->entries) {
    state.items.push_back(e.text);
    state.data.push_back(e.data);
  }
  state.selected = c->selected;
  state.dropped = c->dropped;
  return state;
}

bool ChooseComboItem(HWND combo, int index) {
  auto state = ComboOf(combo);
  // Checked against a copy; the handler tests the index again, as the list may change before the
  // message is handled.
  if (!state || index < 0 || index >= static_cast<int>(state->items.size())) return false;
  if (!driver::OnThisMachine(combo) || !driver::IsVisible(combo) || !driver::IsEnabled(combo)) return false;
  Deliver(combo, kDriverChooseItem, static_cast<WPARAM>(index), 0);
  driver::Settle();
  // True says that the choice was delivered, not that the handler accepted it.
  return true;
}

bool ChooseComboItem(HWND combo, const std::string& text) {
  auto state = ComboOf(combo);
  if (!state) return false;
  // Compares with case, unlike the control's own searches, and takes the first of several equal
  // texts.
  auto it = std::find(state->items.begin(), state->items.end(), text);
  return it != state->items.end() && ChooseComboItem(combo, static_cast<int>(it - state->items.begin()));
}

std::vector<std::string> DescribeComboBox(HWND hwnd) {
  auto state = ComboOf(hwnd);
  if (!state) return {};
  std::string shown = state->selected >= 0 ? state->items[static_cast<size_t>(state->selected)] : "";
  // A closed box gives one line, such as "[Red v] 3 entries"; an open one adds a line for each
  // entry, with "> " before the selected one.
  std::vector<std::string> lines{"[" + shown + " v] " + std::to_string(state->items.size()) + " entries"};
  if (state->dropped)
    for (size_t i = 0; i < state->items.size(); ++i)
      lines.push_back(std::string(static_cast<int>(i) == state->selected ? "> " : "  ") + state->items[i]);
  return lines;
}

}  // namespace suite::controls
