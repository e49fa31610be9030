// What a window holds: window longs and extra bytes, properties, text,
// visibility, enabled state, placement.  Changes a person could see are
// reported to the window observers.
#include <algorithm>
#include <cstring>

#include "user.h"

namespace suite::user {
namespace {

// Reads and changes the state stored in a window record: longs, properties, text, style bits and
// rectangle. The setters follow one pattern: look the window up and change it under the kernel
// lock, release the lock, then send messages and tell the observers, since both may call back into
// these functions. Rectangles are stored relative to the parent, and screen positions are worked
// out by adding up the chain of parents. Window text is set and read through messages, except when
// a thread reads the text of another thread's window.
Window* Find(HWND hwnd) {
  Window* w = WindowLocked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Reads or writes a window long of `width` bytes; returns the old value.
LONG_PTR AccessLong(HWND hwnd, int index, size_t width, const LONG_PTR* value) {
  WindowChange change = WindowChange::style;
  bool notify = false;
  LONG_PTR old = 0;
  {
    Guard lock(kernel::Lock());
    Window* w = Find(hwnd);
    if (!w) return 0;
    // Saves the old field as an integer and overwrites it only on a write; used for fields that
    // are pointers or handles.
    auto swap = [&](auto& field) {
      old = static_cast<LONG_PTR>(reinterpret_cast<LONG_PTR>(field));
      if (value) field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(*value);
    };
    switch (index) {
      case GWLP_WNDPROC:
        swap(w->proc);
        break;
      case GWLP_HINSTANCE:
        swap(w->instance);
        break;
      case GWLP_HWNDPARENT:
        // A child reports its parent and a write leaves that link alone; for other windows this
        // long is the owner, which can be replaced.
        if (w->style & WS_CHILD) {
          old = reinterpret_cast<LONG_PTR>(w->parent);
        } else {
          old = reinterpret_cast<LONG_PTR>(w->owner);
          if (value) w->owner = reinterpret_cast<HWND>(*value);
        }
        break;
      case GWLP_ID:
        old = w->id;
        if (value) w->id = *value;
        break;
      case GWLP_USERDATA:
        old = w->userData;
        if (value) w->userData = *value;
        break;
      case GWL_STYLE:
      case GWL_EXSTYLE: {
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        // The cast through LONG sign-extends, so a style with the top bit set, such as WS_POPUP,
        // comes back negative.
        old = static_cast<LONG>(field);
        if (value) {
          const DWORD next = static_cast<DWORD>(*value);
          if (index == GWL_STYLE && ((next ^ field) & WS_VISIBLE)) change = WindowChange::visible;
          if (index == GWL_STYLE && ((next ^ field) & WS_DISABLED)) change = WindowChange::enabled;
          // Writing the same bits again causes no report.
          notify = next != field;
          field = next;
        }
        break;
      }
      default:
        // With 8 extra bytes and a 4-byte access, offset 4 is accepted (4 + 4 = 8) and offset 5 is
        // not (9).
        if (index < 0 || static_cast<size_t>(index) + width > w->extra.size()) {
          SetLastError(ERROR_INVALID_INDEX);
          return 0;
        }
        if (width == sizeof(LONG)) {
          LONG v;
          // Read through a LONG so that a 4-byte value keeps its sign when widened: stored bytes
          // of -2 return -2, not 4294967294.
          std::memcpy(&v, w->extra.data() + index, width);
          old = v;
          if (value) {
            v = static_cast<LONG>(*value);
            std::memcpy(w->extra.data() + index, &v, width);
          }
        } else {
          std::memcpy(&old, w->extra.data() + index, width);
          if (value) std::memcpy(w->extra.data() + index, value, width);
        }
        break;
    }
  }
  // Runs after the lock scope has closed, so an observer can query the window.
  if (notify) NotifyWindowChange(hwnd, change);
  return old;
}

// Property names ignore case, so they are stored lowered. An atom becomes decimal text: 123 is
// kept as "#123" and meets a string name spelled that way. Callers rule out null first.
std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string key = name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

bool OwnThread(const Window& w) { return w.thread.get() == kernel::CurrentThread(); }

// Expects the new rectangle to be stored already and the lock to be free. WM_SIZE goes out before
// WM_MOVE, and observers hear once even if both changed.
void SetPlacement(HWND hwnd, const RECT& rect, bool moved, bool sized) {
  if (sized) {
    DWORD style;
    {
      Guard lock(kernel::Lock());
      Window* w = WindowLocked(hwnd);
      // Ends here for a window that is gone, without sending WM_MOVE or a report.
      if (!w) return;
      style = w->style;
    }
    const WPARAM kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  }
  if (moved) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (moved || sized) NotifyWindowChange(hwnd, WindowChange::position);
}

// The screen position of a window's client origin (no frames here).
bool Origin(HWND hwnd, POINT* origin) {
  Window* w = WindowLocked(hwnd);
  if (!w) return false;
  POINT p{0, 0};
  while (w) {
    p.x += w->rect.left;
    p.y += w->rect.top;
    w = w->parent ? WindowLocked(w->parent) : nullptr;
  }
  *origin = p;
  return true;
}

}  // namespace

// Writes the record directly, without sending WM_SETTEXT; null counts as empty text. Observers are
// told even if the text is the same.
void StoreText(HWND hwnd, LPCSTR text) {
  {
    Guard lock(kernel::Lock());
    Window* w = WindowLocked(hwnd);
    if (!w) return;
    w->text = text ? text : "";
  }
  NotifyWindowChange(hwnd, WindowChange::text);
}

}  // namespace suite::user

using namespace suite::user;
using suite::kernel::Lock;

extern "C" {

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
  return static_cast<LONG>(AccessLong(hwnd, index, sizeof(LONG), nullptr));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
  const LONG_PTR v = value;
  return static_cast<LONG>(AccessLong(hwnd, index, sizeof(LONG), &v));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) { return AccessLong(hwnd, index, sizeof(LONG_PTR), nullptr); }

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return AccessLong(hwnd, index, sizeof(LONG_PTR), &value);
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  if (!name) return FALSE;
  Guard lock(Lock());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  const std::string key = PropKey(name);
  // An existing key is overwritten in place, so a name occurs once and RemovePropA needs to erase
  // one entry only.
  for (auto& [k, v] : w->props)
    if (k == key) {
      v = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  Guard lock(Lock());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  const std::string key = PropKey(name);
  for (auto& [k, v] : w->props)
    if (k == key) return v;
  return nullptr;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  Guard lock(Lock());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  const std::string key = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == key) {
      // The value is copied out before erase() invalidates the iterator. The handle is returned,
      // not closed.
      HANDLE data = it->second;
      w->props.erase(it);
      return data;
    }
  return nullptr;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent as a message so that a subclassed procedure can see or change the text; its answer
  // decides the result.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int size) {
  if (!text || size <= 0) return 0;
  {
    Guard lock(Lock());
    Window* w = Find(hwnd);
    if (!w) {
      text[0] = 0;
      return 0;
    }
    // The stored text is copied for a window of another thread, because a sent message would have
    // to wait for that thread to handle it.
    if (!OwnThread(*w)) {
      // Leaves room for the terminator: size 4 turns "hello" into "hel" and returns 3.
      const size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
      std::memcpy(text, w->text.data(), n);
      text[n] = 0;
      return static_cast<int>(n);
    }
  }
  // The caller has an empty string even if the procedure writes nothing.
  text[0] = 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
  {
    Guard lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return 0;
    if (!OwnThread(*w)) return static_cast<int>(w->text.size());
  }
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Works out the new style from a snapshot, announces a change of visibility, then stores the bits.
// The result is whether the window was visible before, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  bool wasVisible, visible;
  DWORD before, after;
  RECT rect;
  {
    Guard lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    before = w->style;
    rect = w->rect;
  }
  after = before;
  switch (command) {
    case SW_HIDE:
      after &= ~WS_VISIBLE;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      // Minimised and maximised exclude each other, so setting one bit clears the other.
      after = (after | WS_VISIBLE | WS_MINIMIZE) & ~WS_MAXIMIZE;
      break;
    case SW_SHOWMAXIMIZED:
      after = (after | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      after = (after | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE);
      break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      after |= WS_VISIBLE;
      break;
  }
  wasVisible = (before & WS_VISIBLE) != 0;
  visible = (after & WS_VISIBLE) != 0;
  // Sent while the old style is still in place, and only when visibility changes.
  if (wasVisible != visible) SendMessageA(hwnd, WM_SHOWWINDOW, visible, 0);
  {
    Guard lock(Lock());
    Window* w = WindowLocked(hwnd);
    if (!w) return wasVisible;
    // Takes just these three bits from the computed style, so other style bits changed by the
    // WM_SHOWWINDOW handler are kept.
    w->style = (w->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | (after & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE));
  }
  const DWORD sizing = WS_MINIMIZE | WS_MAXIMIZE;
  // The stored rectangle does not change here, so WM_SIZE reports the same width and height with a
  // new kind.
  if ((before & sizing) != (after & sizing)) {
    const WPARAM kind = (after & WS_MINIMIZE) ? SIZE_MINIMIZED : (after & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
    NotifyWindowChange(hwnd, WindowChange::style);
  }
  if (wasVisible != visible) NotifyWindowChange(hwnd, WindowChange::visible);
  return wasVisible;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  Guard lock(Lock());
  // One hidden ancestor is enough to make the window count as hidden.
  for (Window* w = WindowLocked(hwnd); w; w = w->parent ? WindowLocked(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return FALSE;
  // The loop also falls through for an unknown handle, which must not count as visible.
  return WindowLocked(hwnd) != nullptr;
}

BOOL WINAPI IsIconic(HWND hwnd) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND hwnd) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    Guard lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the wanted state: for a disabled window and enable FALSE both sides are true, so
    // no message or report goes out.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  // Unlike WM_SHOWWINDOW, this follows the style change, so the handler already sees the new
  // state.
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  NotifyWindowChange(hwnd, WindowChange::enabled);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  Guard lock(Lock());
  Window* w = Find(hwnd);
  POINT origin;
  if (!w || !Origin(hwnd, &origin)) return FALSE;
  *rect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left), origin.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  Guard lock(Lock());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  RECT rect;
  bool moved = false, sized = false, visibility = false;
  {
    Guard lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    rect = w->rect;
    // Position is applied first and keeps the size, then size keeps the new corner. Moving {10,
    // 10, 110, 60} to (30, 40) gives {30, 40, 130, 90}; a size of 200 x 100 then gives {30, 40,
    // 230, 140}. Values equal to the current ones do not count as a change.
    if (!(flags & SWP_NOMOVE) && (x != rect.left || y != rect.top)) {
      rect = RECT{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
      moved = true;
    }
    if (!(flags & SWP_NOSIZE) && (cx != rect.right - rect.left || cy != rect.bottom - rect.top)) {
      rect.right = rect.left + cx;
      rect.bottom = rect.top + cy;
      sized = true;
    }
    // Stored before WM_SIZE and WM_MOVE go out, so their handlers read the new rectangle.
    w->rect = rect;
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    const DWORD before = w->style;
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    // Comes after the show test, so hiding wins when both flags are given.
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    visibility = before != w->style;
  }
  SetPlacement(hwnd, rect, moved, sized);
  if (visibility) NotifyWindowChange(hwnd, WindowChange::visible);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // SWP_NOZORDER makes the null insertAfter irrelevant.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  Guard lock(Lock());
  POINT origin;
  // On failure the caller's point is left unchanged.
  if (!Origin(hwnd, &origin)) return FALSE;
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  Guard lock(Lock());
  POINT origin;
  if (!Origin(hwnd, &origin)) return FALSE;
  // The inverse of ClientToScreen: with the origin at (110, 70), screen point (115, 90) becomes
  // (5, 20).
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

}  // extern "C"
