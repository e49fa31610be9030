// Menus inside the controls' files: the menu table that menu.cpp keeps and
// the tracking in track_popup_menu.cpp reads.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "suite/menus.h"

namespace suite::controls {

struct MenuItemRec {
  std::string text;
  UINT id = 0;
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP ...
  HMENU popup = nullptr;
};

struct MenuRec {
  std::vector<MenuItemRec> items;
  int defaultItem = -1;  // position
  bool isPopup = false;
  bool isSystem = false;
};

std::mutex& MenuLock();
// Lock held.
MenuRec* MenuLocked(HMENU menu);
std::vector<menus::Item> SnapshotLocked(HMENU menu);
// The item with command `id`, in `menu` or its submenus (lock held).
MenuItemRec* FindCommandLocked(HMENU menu, UINT id, HMENU* owner = nullptr, int* position = nullptr);
bool IsSystemMenuLocked(HMENU menu);

}  // namespace suite::controls
