// The dialog manager: dialogs built from a module's templates
// (CreateDialogParamA, DialogBoxParamA), their modal loop and end
// (EndDialog), the dialog procedure's default (DefDlgProcA), the keyboard
// interface (IsDialogMessageA) and the item helpers.
//
// Templates are in dialog units; a unit is a quarter of the average
// character width of the dialog font (6 pixels for the 8-point font the
// templates use) across, an eighth of its height (13 pixels) down.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs.h"
#include "suite/resources.h"
#include "suite/trace.h"

namespace suite::user {
namespace {

constexpr int kBaseX = 6, kBaseY = 13;

// Multiplying before dividing keeps the fraction until the end: 10 units are 60 / 4 = 15 pixels,
// while 6 / 4 taken first would give 10. The result is cut toward zero, so 20 units down are 260 /
// 8 = 32.
int UnitsX(int units) { return units * kBaseX / 4; }
int UnitsY(int units) { return units * kBaseY / 8; }

// Templates are found by number only, given either as an integer resource or as text such as
// "#200". Any other name leaves the id at 0, which counts as not found.
const res::DialogTemplate* FindTemplate(HINSTANCE instance, LPCSTR name) {
  const res::ModuleResources* resources = res::Of(instance);
  if (!resources) return nullptr;
  int id = 0;
  // A null name also passes this test and yields id 0.
  if (IS_INTRESOURCE(name))
    id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  else if (name && name[0] == '#')
    id = std::atoi(name + 1);
  return id ? resources->Dialog(id) : nullptr;
}

// Looks at direct children only, in sibling order, which is the order the template's items were
// created in. Null means that no control can take the focus.
HWND FirstTabStop(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
  }
  return nullptr;
}

// Builds the dialog hidden, installs its procedure, adds the controls, sends WM_INITDIALOG and
// only then shows it. Null means that nothing usable was left behind.
HWND Create(HINSTANCE instance, const res::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  const DWORD style = static_cast<DWORD>(t.style);
  int x = UnitsX(t.x), y = UnitsY(t.y);
  const int cx = UnitsX(t.cx), cy = UnitsY(t.cy);
  if (!(style & WS_CHILD) && !(style & DS_ABSALIGN) && parent && !(style & DS_CENTER)) {
    // A popup's template position is relative to its owner's client area.
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    x += origin.x;
    y += origin.y;
  }
  // Centres on the parent when it is visible, otherwise on the screen: a dialog 150 wide on a
  // screen of 1024 starts at (1024 - 150) / 2 = 437.
  if (!(style & WS_CHILD) && (style & DS_CENTER)) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (parent && IsWindowVisible(parent)) GetWindowRect(parent, &area);
    x = area.left + (area.right - area.left - cx) / 2;
    y = area.top + (area.bottom - area.top - cy) / 2;
  }
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run.
  HWND dialog = CreateWindowExA(t.exStyle, WC_DIALOG, t.caption.c_str(), style & ~WS_VISIBLE, x, y, cx, cy,
                                parent, nullptr, instance, nullptr);
  if (!dialog) return nullptr;
  // This must precede the items and WM_INITDIALOG, since DefDlgProcA finds the procedure in this
  // slot.
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  for (const res::DialogItem& item : t.items) {
    // WS_CHILD is forced whatever the template says, because for a child window the menu argument
    // carries the control id that GetDlgItem looks up.
    HWND control = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                   UnitsX(item.x), UnitsY(item.y), UnitsX(item.cx), UnitsY(item.cy), dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
    // One control that cannot be created fails the whole dialog unless the template has
    // DS_NOFAILCREATE. Destroying the dialog also destroys the controls made so far.
    if (!control && !(style & DS_NOFAILCREATE)) {
      char line[160];
      std::snprintf(line, sizeof line, "dialog %d: cannot create control %d of class %s", t.id, item.id,
                    item.className.c_str());
      trace::Write("user", line);
      DestroyWindow(dialog);
      return nullptr;
    }
  }
  HWND focus = FirstTabStop(dialog);
  // A nonzero answer asks for the default focus; zero means the procedure has placed the focus
  // itself, and it must not be moved.
  if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus) SetFocus(focus);
  // The procedure may have destroyed the dialog while handling WM_INITDIALOG, so the handle is
  // checked before it is used or returned.
  if (!IsWindow(dialog)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

bool IsPushButton(HWND hwnd) {
  if (!IsClass(hwnd, WC_BUTTONA)) return false;
  // Check boxes and radio buttons share the button class. BS_PUSHBUTTON is 0, so the type has to
  // be masked and compared, not tested as a bit.
  const DWORD type = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// A focused push button takes Enter before the default button does. Otherwise the id comes from
// DM_GETDEFID, or is IDOK when there is none. A disabled default button swallows the key, but an
// id without a control still sends its command, with a null handle.
void PressDefault(HWND dialog) {
  HWND focus = GetFocus();
  if (focus && IsChild(dialog, focus) && IsPushButton(focus)) {
    SendMessageA(focus, BM_CLICK, 0, 0);
    return;
  }
  const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) return;
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

// Runs until EndDialog sets the ended flag or the window is gone. If EndDialog was already called
// during WM_INITDIALOG, no message is taken and the stored result is returned at once.
INT_PTR RunDialogLoop(HWND dialog) {
  MSG msg;
  while (IsWindow(dialog) && !GetWindowLongPtrA(dialog, kDialogEnded)) {
    // No window filter is given, so the thread's other windows keep getting their messages while
    // the dialog is up.
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT was meant for the thread's outer loop, so it is posted again after being consumed
      // here.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return 0;
    }
    if (got < 0) break;
    if (!IsDialogMessageA(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // The result is kept in the window's own data, so it can be read only while the window exists;
  // callers destroy the dialog afterwards.
  return IsWindow(dialog) ? GetWindowLongPtrA(dialog, kDialogResult) : -1;
}

}  // namespace suite::user

using namespace suite::user;

extern "C" {

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const suite::res::DialogTemplate* t = FindTemplate(instance, templateName);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Create(instance, *t, parent, proc, param);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  // A child passed as parent is replaced by its top-level window, since that is the window to be
  // blocked.
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  // An owner that was already disabled, say by another modal dialog, must stay disabled when this
  // one ends.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  HWND dialog = CreateDialogParamA(instance, templateName, owner, proc, param);
  INT_PTR result = -1;
  if (dialog) {
    ShowWindow(dialog, SW_SHOW);
    result = RunDialogLoop(dialog);
  }
  // The owner is enabled before the dialog is destroyed, so that it can take the activation; a
  // disabled window would be passed over for another one.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

// Stores the result and hides the dialog but does not destroy it. DialogBoxParamA does that once
// its loop has returned; a dialog made with CreateDialogParamA stays hidden until its owner
// destroys it.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  if (!IsWindow(dialog)) return FALSE;
  SetWindowLongPtrA(dialog, kDialogResult, result);
  SetWindowLongPtrA(dialog, kDialogEnded, 1);
  ShowWindow(dialog, SW_HIDE);
  PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NCCREATE && message != WM_CREATE) {
    if (auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC))) {
      // Cleared for each message so that a procedure which handles one without setting a result
      // returns 0 and not the result of an earlier message.
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
      const INT_PTR handled = proc(dialog, message, wParam, lParam);
      // The answer to WM_INITDIALOG is the return value itself, which Create uses to decide on the
      // focus. For other messages nonzero only means handled, and the result is read from the
      // slot.
      if (message == WM_INITDIALOG) return handled;
      if (handled) return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
    }
  }
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_CLOSE: {
      // Closing becomes a Cancel command, so the procedure decides whether the dialog ends. A
      // disabled Cancel button blocks it.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      // An id set with DM_SETDEFID wins over the button styles, and setting 0 returns to the
      // search below. A plain 0 answer lacks the DC_HASDEFID mark, which sends PressDefault to
      // IDOK.
      const LONG_PTR id = GetWindowLongPtrA(dialog, kDialogDefId);
      if (id) return MAKELONG(id, DC_HASDEFID);
      for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsClass(c, WC_BUTTONA) && (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID:
      SetWindowLongPtrA(dialog, kDialogDefId, static_cast<LONG_PTR>(wParam));
      return TRUE;
    case WM_COMMAND:
      return 0;  // the dialog procedure's to handle
    default:
      return DefWindowProcA(dialog, message, wParam, lParam);
  }
}

// TRUE means the message has been used up, by dispatching it here where needed, so the caller must
// not dispatch it again. FALSE is returned only for messages outside this dialog.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // The focused control is asked first whether it wants the key for itself; a key sent to the
    // dialog's own window has no control to ask.
    const LRESULT code = msg->hwnd != dialog ? SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                                            reinterpret_cast<LPARAM>(msg))
                                             : 0;
    switch (msg->wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        // A negative key state means held, so Shift with Tab walks backwards.
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0)) SetFocus(next);
        return TRUE;
      case VK_RETURN:
        if (code & DLGC_WANTALLKEYS) break;
        PressDefault(dialog);
        return TRUE;
      case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
          SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return TRUE;
      }
      default:
        break;
    }
  }
  if (msg->message == WM_CHAR && (msg->wParam == '\t' || msg->wParam == 0x1B ||
                                  (msg->wParam == '\r' && !(GetWindowLongA(msg->hwnd, GWL_STYLE) & ES_MULTILINE))))
    return TRUE;
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

// Each edge is converted on its own, so a width can differ from the same width converted directly:
// edges 1 and 2 become 1 and 3, while one unit alone is 1 pixel.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  rect->left = UnitsX(rect->left);
  rect->right = UnitsX(rect->right);
  rect->top = UnitsY(rect->top);
  rect->bottom = UnitsY(rect->bottom);
  return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == control) at = i;
  // A control that is not among the stops, such as null or a disabled one, starts from the near
  // end of the list.
  if (at == stops.size()) return previous ? stops.back() : stops.front();
  // Adding the size before subtracting keeps the unsigned index from wrapping: with three stops,
  // going back from 0 gives (0 + 3 - 1) % 3 = 2.
  return previous ? stops[(at + stops.size() - 1) % stops.size()] : stops[(at + 1) % stops.size()];
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // The buffer is emptied even without an item, so GetDlgItemInt can always parse it.
    if (text && size > 0) *text = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, text, size));
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits print differently by sign: 0xFFFFFFFF is "-1" when signed and "4294967295"
  // otherwise.
  const std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char text[32];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number: empty text and "12x" fail, and "-5" passes only when signed.
  // The translated flag is what separates a failure from a real 0.
  const bool ok = end != text && *end == 0 && (isSigned || value >= 0);
  if (translated) *translated = ok;
  return ok ? static_cast<UINT>(value) : 0;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageA(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

}  // extern "C"
