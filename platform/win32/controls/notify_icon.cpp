// Shell_NotifyIconA: the notification-area icons of a machine, with their
// tips and balloons, the history of their changes, and a person's clicks
// on them (suite/tray.h).
#include <algorithm>
#include <cstring>

#include "../user.h"
#include "shellapi.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "suite/machine.h"
#include "suite/tray.h"

namespace suite::tray {
namespace {

// Kept per machine. The lock guards both lists: `icons` stays in the order of adding, and
// `history` takes a copy of the icon at each change, so later changes do not alter old entries.
struct Area {
  std::mutex lock;
  std::vector<Icon> icons;
  std::vector<Change> history;
};

Area& Current() { return machine::Current()->Get<Area>(); }

// Where the icons sit on the screen.
constexpr int kTaskBarHeight = 30;
constexpr int kClockWidth = 60;
constexpr int kIconPitch = 20;

// A fixed-size text field of the record, which need not end with a NUL.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Applies the record's fields to `icon` (lock held).
void Apply(Icon& icon, const NOTIFYICONDATAA& data) {
  // Each flag says that its field is filled in. A field without its flag keeps its old value, so
  // NIM_MODIFY can change the tip alone.
  if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
  if (data.uFlags & NIF_TIP) icon.tip = Field(data.szTip, sizeof data.szTip);
  // Only the bits named in dwStateMask change. With NIS_HIDDEN in the mask and dwState 0, a hidden
  // icon shows again and its other bits stay.
  if (data.uFlags & NIF_STATE) icon.state = (icon.state & ~data.dwStateMask) | (data.dwState & data.dwStateMask);
  if (data.uFlags & NIF_INFO) {
    // An empty text takes the balloon down.
    if (data.szInfo[0] == '\0') {
      icon.balloon.reset();
    } else {
      // The time of showing is taken afresh, so sending the same balloon again restarts its
      // period. uTimeout shares its storage with uVersion and is read as a timeout here.
      icon.balloon = Balloon{Field(data.szInfoTitle, sizeof data.szInfoTitle), Field(data.szInfo, sizeof data.szInfo),
                             data.dwInfoFlags, data.DUMMYUNIONNAME.uTimeout, clock::Now()};
    }
  }
}

// Drops a balloon whose time is up (lock held).
void Expire(Icon& icon, uint64_t now) {
  // No timer removes balloons; they are dropped when someone next looks at or changes the icon.
  // The requested timeout is stored as given and limited only here, and a balloon is gone once
  // exactly that many milliseconds have passed.
  if (!icon.balloon) return;
  const UINT shown = std::clamp(icon.balloon->timeout, kBalloonMinMs, kBalloonMaxMs);
  if (now - icon.balloon->shownAt >= shown) icon.balloon.reset();
}

}  // namespace

bool Icon::hidden() const { return (state & NIS_HIDDEN) != 0; }

// Returns copies, so callers can walk them without the lock. Balloons that have run out are
// dropped first, and that leaves no entry in the history.
std::vector<Icon> Icons() {
  Area& a = Current();
  std::lock_guard<std::mutex> guard(a.lock);
  const uint64_t now = clock::Now();
  for (Icon& icon : a.icons) Expire(icon, now);
  return a.icons;
}

// The result is a copy; changing it does not change the icon in the area.
std::optional<Icon> Find(HWND owner, UINT id) {
  for (const Icon& icon : Icons())
    if (icon.owner == owner && icon.id == id) return icon;
  return std::nullopt;
}

std::vector<Change> History() {
  Area& a = Current();
  std::lock_guard<std::mutex> guard(a.lock);
  return a.history;
}

namespace {

// The area sits at the right end of the task bar, icons in the order they
// were added.
POINT IconPlace(HWND owner, UINT id) {
  const SIZE screen = desktop::Current().ScreenSize();
  int index = 0, count = 0;
  // Hidden icons take no room. An icon that is not among the visible ones would keep index 0 and
  // get the leftmost place, so ClickIcon turns hidden icons away first.
  for (const Icon& icon : Icons()) {
    if (icon.hidden()) continue;
    if (icon.owner == owner && icon.id == id) index = count;
    ++count;
  }
  // Counts back from the clock to the middle of the icon's slot. On a 1024 by 768 screen with two
  // visible icons, the first is at x = 1024 - 60 - 40 + 10 = 934, the second at 954, and both at y
  // = 768 - 15 = 753.
  return POINT{screen.cx - kClockWidth - (count - index) * kIconPitch + kIconPitch / 2, screen.cy - kTaskBarHeight / 2};
}

}  // namespace

// Returns false, with the pointer left alone, if the icon is missing, is hidden or has no callback
// message. Otherwise each step of the click changes the desktop's button state and then posts the
// callback to the owner.
bool ClickIcon(HWND owner, UINT id, Click click) {
  auto icon = Find(owner, id);
  if (!icon || !icon->callbackMessage || icon->hidden()) return false;
  // The pointer rests on the icon (a menu the program opens shows there).
  desktop::Desktop& d = desktop::Current();
  const POINT at = IconPlace(owner, id);
  d.PlaceCursor(at.x, at.y, false);
  auto post = [&](UINT mouse) {
    switch (mouse) {
      case WM_LBUTTONDOWN:
      // The second press of a double click arrives as WM_LBUTTONDBLCLK instead of WM_LBUTTONDOWN,
      // but for the button it is a press like the first.
      case WM_LBUTTONDBLCLK:
        d.Mouse(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, false);
        break;
      case WM_LBUTTONUP:
        d.Mouse(MOUSEEVENTF_LEFTUP, 0, 0, 0, false);
        break;
      case WM_RBUTTONDOWN:
        d.Mouse(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, false);
        break;
      case WM_RBUTTONUP:
        d.Mouse(MOUSEEVENTF_RIGHTUP, 0, 0, 0, false);
        break;
      default:
        break;
    }
    // The owner finds the icon's id in wParam and the mouse message in lParam.
    PostMessageA(owner, icon->callbackMessage, id, static_cast<LPARAM>(mouse));
  };
  switch (click) {
    case Click::single:
      post(WM_LBUTTONDOWN);
      post(WM_LBUTTONUP);
      break;
    case Click::double_:
      // A double click starts with a full single click, so a program that acts on the first press
      // or release sees that too.
      post(WM_LBUTTONDOWN);
      post(WM_LBUTTONUP);
      post(WM_LBUTTONDBLCLK);
      post(WM_LBUTTONUP);
      break;
    case Click::right:
      post(WM_RBUTTONDOWN);
      post(WM_RBUTTONUP);
      break;
  }
  driver::Settle();
  return true;
}

bool ClickBalloon(HWND owner, UINT id) {
  // Copied out under the lock and used after it is released. The mutex is not recursive, so code
  // that answers the notification by calling Icons() must not find it held.
  UINT message = 0;
  {
    Area& a = Current();
    std::lock_guard<std::mutex> guard(a.lock);
    auto it =
        std::find_if(a.icons.begin(), a.icons.end(), [&](const Icon& i) { return i.owner == owner && i.id == id; });
    if (it == a.icons.end()) return false;
    // Done before the test, so that a balloon whose time is up cannot be clicked.
    Expire(*it, clock::Now());
    if (!it->balloon) return false;
    it->balloon.reset();
    message = it->callbackMessage;
    // The click closes the balloon, and this is recorded as a NIM_MODIFY with the balloon already
    // gone, although the program made no such call.
    a.history.push_back(Change{clock::Now(), NIM_MODIFY, *it});
  }
  user::NotifyWindowChange(owner, user::WindowChange::tray);
  // An icon without a callback message still loses its balloon and the click still counts; there
  // is just nothing to post.
  if (message) PostMessageA(owner, message, id, NIN_BALLOONUSERCLICK);
  return true;
}

std::vector<std::string> Describe() {
  std::vector<std::string> lines;
  for (const Icon& icon : Icons()) {
    if (icon.hidden()) continue;
    const auto image = controls::ImageOfHandle(icon.icon);
    lines.push_back("tray: " + (image ? "<" + image->description + "> " : std::string()) + icon.tip);
    if (icon.balloon) {
      static const char* const kKinds[] = {"", "(i) ", "(!) ", "(x) ", ""};
      // The icon kind is capped at 4 to stay inside the table. Kinds 1, 2 and 3 are information,
      // warning and error; 0 and everything from 4 up print no mark.
      const char* kind = kKinds[std::min<DWORD>(icon.balloon->infoFlags & NIIF_ICON_MASK, 4)];
      std::string text = icon.balloon->text;
      // Line breaks become spaces so that the balloon stays on one line of the description.
      for (char& c : text)
        if (c == '\n') c = ' ';
      lines.push_back("  balloon: " + std::string(kind) + icon.balloon->title + ": " + text);
    }
  }
  return lines;
}

}  // namespace suite::tray

using namespace suite::tray;

extern "C" {

BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
  // A record must at least reach through the tip, the last field before dwState.
  if (!data || data->cbSize < offsetof(NOTIFYICONDATAA, dwState)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Older, shorter records stop before the state and balloon fields.
  NOTIFYICONDATAA record{};
  // Copies no more than the caller says it has and no more than fits; fields beyond the caller's
  // size stay zero.
  std::memcpy(&record, data, std::min<size_t>(data->cbSize, sizeof record));
  // Unless the record covers everything before guidItem, the state and balloon flags are cleared,
  // so Apply leaves those parts of the icon as they are.
  if (record.cbSize < offsetof(NOTIFYICONDATAA, guidItem)) record.uFlags &= ~(NIF_STATE | NIF_INFO);
  Area& a = suite::tray::Current();
  {
    std::lock_guard<std::mutex> guard(a.lock);
    auto it = std::find_if(a.icons.begin(), a.icons.end(),
                           [&](const Icon& i) { return i.owner == record.hWnd && i.id == record.uID; });
    const uint64_t now = suite::clock::Now();
    switch (message) {
      case NIM_ADD: {
        // Owner and id together name an icon: a second NIM_ADD for the same pair fails, as does
        // one for a window that does not exist.
        if (it != a.icons.end() || !IsWindow(record.hWnd)) return FALSE;
        Icon icon;
        icon.owner = record.hWnd;
        icon.id = record.uID;
        Apply(icon, record);
        a.icons.push_back(icon);
        a.history.push_back(Change{now, message, icon});
        break;
      }
      case NIM_MODIFY:
        if (it == a.icons.end()) return FALSE;
        // Expiry comes first, so a record without NIF_INFO does not carry an outdated balloon into
        // the history.
        Expire(*it, now);
        Apply(*it, record);
        a.history.push_back(Change{now, message, *it});
        break;
      case NIM_DELETE:
        if (it == a.icons.end()) return FALSE;
        // The entry must be written before erase, which invalidates `it`.
        a.history.push_back(Change{now, message, *it});
        a.icons.erase(it);
        break;
      case NIM_SETFOCUS:
        // This and NIM_SETVERSION return from inside the switch, so they add no history and send
        // no notification. The version is compared but not stored.
        return it != a.icons.end();
      case NIM_SETVERSION:
        return it != a.icons.end() && record.DUMMYUNIONNAME.uVersion <= NOTIFYICON_VERSION;
      default:
        return FALSE;
    }
  }
  // Reached after a successful add, modify or delete, with the lock already released.
  suite::user::NotifyWindowChange(record.hWnd, suite::user::WindowChange::tray);
  return TRUE;
}

}  // extern "C"
