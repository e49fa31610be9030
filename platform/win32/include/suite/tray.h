// The notification area of a machine: the icons programs added with
// Shell_NotifyIconA, their tips and balloons, the history of their changes
// (a blinking icon shows there), and a person's clicks on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace suite::tray {

struct Balloon {
  std::string title;
  std::string text;
  DWORD infoFlags = 0;  // NIIF_
  UINT timeout = 0;     // as asked; 0 is the system's default
  uint64_t shownAt = 0;
};

struct Icon {
  HWND owner = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;  // 0: none was set
  HICON icon = nullptr;
  std::string tip;
  DWORD state = 0;                 // NIS_
  std::optional<Balloon> balloon;  // shown until its time-out has passed
  bool hidden() const;
};

// The balloon's time-out as the shell applies it: at least 10 and at most
// 30 seconds.
constexpr UINT kBalloonMinMs = 10000;
constexpr UINT kBalloonMaxMs = 30000;

// Icons of this machine, in the order they were added.
std::vector<Icon> Icons();
std::optional<Icon> Find(HWND owner, UINT id);

struct Change {
  uint64_t time = 0;
  DWORD message = 0;  // NIM_
  Icon after;         // the icon after the change (before it, for NIM_DELETE)
};
std::vector<Change> History();

// A person's click on an icon: the callback messages a click produces are
// posted to the owner (wParam the icon's id, lParam the mouse message):
// single: WM_LBUTTONDOWN, WM_LBUTTONUP; double: those, then
// WM_LBUTTONDBLCLK, WM_LBUTTONUP; right: WM_RBUTTONDOWN, WM_RBUTTONUP.
// The pointer moves onto the icon first, as a person's would (a menu the
// program tracks at the cursor opens at the notification area).  False
// when there is no such icon or it has no callback message.
enum class Click { single, double_, right };
bool ClickIcon(HWND owner, UINT id, Click click);
// Clicks the balloon shown on an icon (NIN_BALLOONUSERCLICK) and hides it.
bool ClickBalloon(HWND owner, UINT id);

// What a person sees in the notification area, as text lines (one per
// icon, and one for a balloon shown on it).
std::vector<std::string> Describe();

}  // namespace suite::tray
