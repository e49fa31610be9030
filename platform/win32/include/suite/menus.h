// What a person sees of menus, and the test driver's answers to tracked
// popup menus.  A menu tracked by TrackPopupMenu waits until a test
// chooses one of its items or dismisses it; an answer given while no menu
// is tracked waits for the next one (on the calling thread's machine).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace suite::menus {

struct Item {
  std::string text;  // as written, with its '&'
  UINT id = 0;
  bool separator = false;
  bool grayed = false;  // MF_GRAYED or MF_DISABLED
  bool checked = false;
  bool isDefault = false;
  bool isPopup = false;
  std::vector<Item> popup;
};
std::vector<Item> Snapshot(HMENU menu);

struct Tracked {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  UINT flags = 0;
  POINT at{};
  std::vector<Item> items;  // as they were when the menu opened
  uint64_t openedAt = 0;
  // How it ended: the command chosen, or 0 when dismissed (or still open).
  UINT chosen = 0;
  bool ended = false;
};

// The menu tracked now on this machine, if any.
std::optional<Tracked> Current();
// Every menu tracked on this machine, oldest first.
std::vector<Tracked> History();

// Chooses the item with command `id`, searching submenus.  While a menu is
// tracked, false (and the menu stays open) when it has no such item or the
// item is greyed or a separator.  Otherwise the answer waits for the next
// menu; an answer that menu cannot take dismisses it.
bool Choose(UINT id);
// Closes the tracked (or the next) menu without a choice.
void Dismiss();

// A person opens the window menu of a top-level window (a click on its
// icon); the window's default handling tracks its system menu, and the
// choice goes back to it as WM_SYSCOMMAND.  False for a window without one.
bool OpenSystemMenu(HWND hwnd);

// A menu as a person sees it, one line per item ("> " marks the default
// item, "(grey)" a greyed one), submenus indented.
std::vector<std::string> Describe(const std::vector<Item>& items);

}  // namespace suite::menus
