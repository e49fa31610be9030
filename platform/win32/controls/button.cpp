// The "Button" class: push buttons, check boxes (two- and three-state,
// automatic or not), radio buttons and group boxes.  A click (the mouse
// pressed and released on an enabled button, or BM_CLICK) toggles an
// automatic box and tells the parent BN_CLICKED.
#include <algorithm>

#include "control_state.h"

namespace suite::controls {
namespace {

// Turns mouse and button messages into check changes, a pushed look and BN_CLICKED for the parent.
// ButtonProc attaches a state to the window at WM_NCCREATE and detaches it at WM_NCDESTROY. A
// press arms the button, and the release that follows runs Clicked, which updates the check before
// it notifies. Fields are written under StateLock, and the lock is released before Changed or
// NotifyCommand is called. ButtonOf copies the state for readers, and DescribeButton renders that
// copy as text.
struct Button : ControlState {
  int check = BST_UNCHECKED;
  // The pushed look alone; BM_SETSTATE can set it without arming a click, which is why the mouse
  // press has a field of its own.
  bool pushed = false;
  bool pressed = false;  // the mouse went down on it
  // Nothing here frees the image: BM_SETIMAGE hands the previous handle back to its caller.
  HANDLE image = nullptr;
};

// Read from the window style at each call, so a BM_SETSTYLE takes effect with the next message.
UINT Type(HWND hwnd) { return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool Checkable(UINT type) {
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
      return true;
    default:
      return false;
  }
}

// Setting the value already held does nothing, not even a Changed. No notification is sent from
// here, so a program's BM_SETCHECK never looks like a click.
void SetCheck(HWND hwnd, int check) {
  auto b = StateOf<Button>(hwnd);
  if (!b) return;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    if (b->check == check) return;
    b->check = check;
  }
  Changed(hwnd);
}

// The other automatic radio buttons of this one's group lose their check.
void UncheckGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  std::vector<HWND> siblings;
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) siblings.push_back(h);
  auto me = std::find(siblings.begin(), siblings.end(), hwnd);
  if (me == siblings.end()) return;
  // A group runs from a sibling with WS_GROUP up to the next one that has it. With A (WS_GROUP),
  // B, C, D (WS_GROUP) and a click on C, the walk back stops at A and the walk forward at D, so A
  // and B lose their check.
  auto first = me;
  while (first != siblings.begin() && !(GetWindowLongA(*first, GWL_STYLE) & WS_GROUP)) --first;
  // Starts past the button itself, as its own WS_GROUP opens the group and must not end it.
  auto last = me + 1;
  while (last != siblings.end() && !(GetWindowLongA(*last, GWL_STYLE) & WS_GROUP)) ++last;
  for (auto it = first; it != last; ++it)
    if (*it != hwnd && StateOf<Button>(*it) && Type(*it) == BS_AUTORADIOBUTTON) SetCheck(*it, BST_UNCHECKED);
}

// The check changes before BN_CLICKED goes out, so a parent that asks for BM_GETCHECK in its
// handler gets the new value. Types that are not automatic only notify, and the program sets their
// check itself.
void Clicked(HWND hwnd) {
  auto b = StateOf<Button>(hwnd);
  if (!b) return;
  switch (Type(hwnd)) {
    case BS_GROUPBOX:
      return;
    case BS_AUTOCHECKBOX:
      SetCheck(hwnd, b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
      SetCheck(hwnd, (b->check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      SetCheck(hwnd, BST_CHECKED);
      UncheckGroup(hwnd);
      break;
    default:
      break;
  }
  NotifyCommand(hwnd, BN_CLICKED);
}

// The press is stored even when the look stays the same: a button already pushed by BM_SETSTATE is
// still armed by a mouse press. The early return skips only the Changed call.
void SetPushed(HWND hwnd, Button& b, bool pushed, bool pressed) {
  {
    std::lock_guard<std::mutex> guard(StateLock());
    b.pressed = pressed;
    if (b.pushed == pushed) return;
    b.pushed = pushed;
  }
  Changed(hwnd);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) Attach(hwnd, std::make_shared<Button>());
  auto b = StateOf<Button>(hwnd);
  if (!b || message == WM_NCDESTROY) {
    if (message == WM_NCDESTROY) Detach(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case BM_GETCHECK: {
      std::lock_guard<std::mutex> guard(StateLock());
      return Checkable(Type(hwnd)) ? b->check : BST_UNCHECKED;
    }
    case BM_SETCHECK: {
      const UINT type = Type(hwnd);
      if (!Checkable(type)) return 0;
      int check = static_cast<int>(wParam) & 3;
      // A two-state type cannot show the third state, so 2 is stored as 1.
      if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
      SetCheck(hwnd, check);
      return 0;
    }
    case BM_GETSTATE: {
      std::lock_guard<std::mutex> guard(StateLock());
      // Check and pushed look share one value: a checked box held down gives 1 | 4 = 5.
      return (Checkable(Type(hwnd)) ? b->check : 0) | (b->pushed ? BST_PUSHED : 0);
    }
    case BM_SETSTATE:
      // Passes the present press on unchanged, so that highlighting a button neither arms nor
      // cancels a click.
      SetPushed(hwnd, *b, wParam != 0, b->pressed);
      return 0;
    case BM_SETSTYLE: {
      const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
      // Only the low word, which holds the button's own styles, is replaced; the WS_ bits in the
      // high word, such as WS_GROUP and WS_VISIBLE, stay.
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((style & 0xFFFF0000u) | LOWORD(wParam)));
      Changed(hwnd);
      return 0;
    }
    case BM_SETIMAGE: {
      HANDLE old;
      {
        std::lock_guard<std::mutex> guard(StateLock());
        old = b->image;
        b->image = reinterpret_cast<HANDLE>(lParam);
      }
      Changed(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: {
      std::lock_guard<std::mutex> guard(StateLock());
      return reinterpret_cast<LRESULT>(b->image);
    }
    case BM_CLICK:
      // As a person's click: the button (and whatever subclasses it) sees
      // the mouse go down and up.
      SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A double-click message stands in for the second press of a quick pair, so it arms the
      // button like any other press. A disabled button is not armed, which makes BM_CLICK on it do
      // nothing as well.
      if (IsWindowEnabled(hwnd) && Type(hwnd) != BS_GROUPBOX) SetPushed(hwnd, *b, true, true);
      return 0;
    case WM_LBUTTONUP:
      if (b->pressed) {
        // Disarmed before Clicked runs, so a second release arriving during the parent's handler
        // does not click again. The enabled test is repeated because the button may have been
        // disabled since the press.
        SetPushed(hwnd, *b, false, false);
        if (IsWindowEnabled(hwnd)) Clicked(hwnd);
      }
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

std::optional<ButtonState> ButtonOf(HWND hwnd) {
  auto b = StateOf<Button>(hwnd);
  if (!b) return std::nullopt;
  const bool checkable = Checkable(Type(hwnd));
  std::lock_guard<std::mutex> guard(StateLock());
  return ButtonState{checkable ? b->check : BST_UNCHECKED, b->pushed, checkable, b->image};
}

std::vector<std::string> DescribeButton(HWND hwnd) {
  auto state = ButtonOf(hwnd);
  if (!state) return {};
  char text[512];
  GetWindowTextA(hwnd, text, sizeof text);
  const UINT type = Type(hwnd);
  std::string image = ImageText(ImageOfHandle(state->image));
  // The image's text comes first, and the space between is added only when there is a caption too.
  std::string label = image.empty() ? std::string(text) : image + (text[0] ? " " + std::string(text) : "");
  switch (type) {
    case BS_GROUPBOX:
      return {"-- " + label + " --"};
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return {std::string(state->check == BST_CHECKED ? "(o) " : "( ) ") + label};
    default:
      if (state->checkable)
        return {std::string(state->check == BST_CHECKED         ? "[x] "
                            : state->check == BST_INDETERMINATE ? "[-] "
                                                                : "[ ] ") +
                label};
      return {std::string(type == BS_DEFPUSHBUTTON ? "[[ " : "[ ") + label + (type == BS_DEFPUSHBUTTON ? " ]]" : " ]")};
  }
}

}  // namespace suite::controls
