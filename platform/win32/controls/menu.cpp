// Menu handles: building menus by hand or from a module's MENU template,
// item states and the default item, a window's menu bar and system menu.
// Every change to a menu a person may see tells the observers (the owner
// of the window it belongs to, when there is one).
#include "menu.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "../user.h"
#include "control_state.h"
#include "suite/resources.h"

namespace suite::controls {
namespace {

// Keeps the menus in one process-wide table keyed by handle, with two more tables that tie a
// window to its bar and its system menu. The exported calls take MenuLock and resolve handles and
// items through the functions ending in Locked. Inserting, removing and changing items then leaves
// the lock and calls Tell, which notifies the window the menu hangs on. A submenu is another
// handle in the same table, held by its parent's item, so searches, snapshots and destruction
// recurse through it. Snapshots are plain copies that can be described without the lock.
struct Menus {
  std::unordered_map<HMENU, MenuRec> menus;
  // Both map a window to a menu handle, not to a record, so an entry can outlast its menu and has
  // to be looked up again before use.
  std::unordered_map<HWND, HMENU> bars, systemMenus;
  // The value of the next handle. It only grows, by 4 each time (0x00B10000, then 0x00B10004), so
  // the handle of a destroyed menu is not given to a new one.
  uintptr_t next = 0x00B10000;
};

// Built on first use, so it is ready even for a call made during static initialisation. MenuLock
// must be held while the tables are used.
Menus& All() {
  static Menus menus;
  return menus;
}

// Indexing the map with the new handle creates the record; the caller holds the lock.
HMENU NewLocked(bool popup) {
  Menus& m = All();
  auto handle = reinterpret_cast<HMENU>(m.next);
  m.next += 4;
  m.menus[handle].isPopup = popup;
  return handle;
}

// Destroys a menu and, through its items, the submenus below it. An unknown handle is ignored, so
// a submenu reached twice does no harm. The window tables are left to the caller.
void DestroyLocked(HMENU menu) {
  auto it = All().menus.find(menu);
  if (it == All().menus.end()) return;
  // The submenu handles are copied out first because erasing the record frees its items. Erasing
  // before the recursion also ends it should a menu contain itself: the second visit finds
  // nothing.
  std::vector<HMENU> subs;
  for (const MenuItemRec& item : it->second.items)
    if (item.popup) subs.push_back(item.popup);
  All().menus.erase(it);
  for (HMENU sub : subs) DestroyLocked(sub);
}

// The item at `position`, or the one with command `position`, searching
// submenus (lock held).
MenuItemRec* ItemLocked(HMENU menu, UINT position, UINT flags, HMENU* owner = nullptr, int* index = nullptr) {
  MenuRec* m = MenuLocked(menu);
  if (!m) return nullptr;
  // MF_BYCOMMAND is zero, so the lack of MF_BYPOSITION means a search by command. A position looks
  // at this menu alone, while a command may be found in a submenu; `owner` and `index` then tell
  // where, and are written only on success.
  if (flags & MF_BYPOSITION) {
    if (position >= m->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (index) *index = static_cast<int>(position);
    return &m->items[position];
  }
  return FindCommandLocked(menu, position, owner, index);
}

// Fills `item` from the arguments of an append, insert or modify call. It returns false only when
// MF_POPUP names a menu that does not exist. The lock must be held.
bool MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text, MenuItemRec& item) {
  // Keeps only the bits that describe the item. MF_BYPOSITION arrives in the same argument but
  // says how to find the item, so it must not be stored: MF_BYPOSITION | MF_CHECKED leaves
  // MF_CHECKED.
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_MENUBREAK |
                        MF_MENUBARBREAK | MF_BITMAP | MF_OWNERDRAW | MF_HELP);
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(idOrPopup);
    MenuRec* sub = MenuLocked(item.popup);
    if (!sub) return false;
    // A menu made by CreateMenu becomes a popup once it is attached under another.
    sub->isPopup = true;
  } else {
    item.id = static_cast<UINT>(idOrPopup);
  }
  // For bitmap and owner-drawn items the last argument is not a string, so reading it as text
  // would follow an arbitrary value.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) item.text = text;
  return true;
}

// Makes a menu from a template, building each submenu by recursion before the item that holds it
// is added. The lock must be held.
HMENU BuildLocked(const std::vector<res::MenuItem>& items, bool popup) {
  HMENU menu = NewLocked(popup);
  for (const res::MenuItem& source : items) {
    MenuItemRec item;
    item.text = source.text;
    item.id = source.id;
    if (source.separator) item.flags |= MF_SEPARATOR;
    if (source.grayed) item.flags |= MF_GRAYED;
    if (source.checked) item.flags |= MF_CHECKED;
    // An entry marked as a popup gets a submenu even when it has no items, so that its handle
    // exists and can be filled later.
    if (source.isPopup || !source.popup.empty()) {
      item.flags |= MF_POPUP;
      item.popup = BuildLocked(source.popup, true);
    }
    MenuRec& m = All().menus.at(menu);
    // The size before the push is the index this item is about to get. If a template marks several
    // defaults, the last one wins.
    if (source.isDefault) m.defaultItem = static_cast<int>(m.items.size());
    m.items.push_back(std::move(item));
  }
  return menu;
}

// The window whose menu bar or system menu `menu` is, or null (lock held).
HWND WindowOfLocked(HMENU menu) {
  // Searches by value, as the tables are keyed by window; bars come before system menus. Only a
  // handle stored there directly matches.
  for (auto* table : {&All().bars, &All().systemMenus})
    for (const auto& [hwnd, m] : *table)
      if (m == menu) return hwnd;
  return nullptr;
}

// Finds the window under the lock but notifies it after the lock is released. MenuLock is not
// recursive, so an observer that reads the menu in response would otherwise block on it. For the
// same reason callers must have left their own locked scope.
void Tell(HMENU menu) {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    hwnd = WindowOfLocked(menu);
  }
  if (hwnd) user::NotifyWindowChange(hwnd, user::WindowChange::menu);
}

// Adds an item before `position`, or at the end when `position` is -1. By command, the new item
// goes into whichever submenu holds that command. A position past the end appends, while an
// unknown command fails and changes nothing.
bool Insert(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    MenuRec* m = MenuLocked(menu);
    MenuItemRec item;
    if (!m || !MakeItem(flags, idOrPopup, text, item)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    HMENU target = menu;
    int index = static_cast<int>(m->items.size());
    if (position != static_cast<UINT>(-1)) {
      HMENU owner = nullptr;
      int at = -1;
      if (ItemLocked(menu, position, flags & MF_BYPOSITION, &owner, &at)) {
        target = owner;
        index = at;
      } else if (!(flags & MF_BYPOSITION)) {
        return false;
      }
    }
    MenuRec& t = *MenuLocked(target);
    t.items.insert(t.items.begin() + index, std::move(item));
    // The default is kept as an index, so it must follow its item: with the default at 2, an
    // insert at 1 makes it 3. The value -1, no default, is below any index and stays.
    if (t.defaultItem >= index) ++t.defaultItem;
  }
  Tell(menu);
  return true;
}

// Takes an item out of the menu that really holds it. `destroy` decides whether its submenu goes
// too or lives on as a menu of its own.
bool Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    HMENU owner = nullptr;
    int index = -1;
    if (!ItemLocked(menu, position, flags, &owner, &index)) return false;
    MenuRec& m = *MenuLocked(owner);
    // Read before the erase, which drops the item and with it the handle.
    HMENU popup = m.items[static_cast<size_t>(index)].popup;
    m.items.erase(m.items.begin() + index);
    // Removing the default item leaves the menu without one; removing an earlier item shifts it
    // down. With the default at 3, removing item 1 makes it 2.
    if (m.defaultItem == index)
      m.defaultItem = -1;
    else if (m.defaultItem > index)
      --m.defaultItem;
    if (destroy && popup) DestroyLocked(popup);
  }
  Tell(menu);
  return true;
}

}  // namespace

// One lock for the menus and both window tables. It is not recursive, so code that holds it must
// call the Locked functions and not the exported ones, which take it themselves.
std::mutex& MenuLock() {
  static std::mutex lock;
  return lock;
}

// Returns null for an unknown handle. The pointer stays good while other menus are added, since
// unordered_map does not move its elements, but ends when this menu is destroyed.
MenuRec* MenuLocked(HMENU menu) {
  auto it = All().menus.find(menu);
  return it == All().menus.end() ? nullptr : &it->second;
}

// Searches depth first, in item order, and returns the first match: if a popup at 0 contains
// command 10 and item 1 is also command 10, the one in the popup wins. Items that open a submenu
// are never returned themselves, and separators are passed over so that id 0 does not hit them.
MenuItemRec* FindCommandLocked(HMENU menu, UINT id, HMENU* owner, int* position) {
  MenuRec* m = MenuLocked(menu);
  if (!m) return nullptr;
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItemRec& item = m->items[i];
    if (item.popup) {
      if (MenuItemRec* found = FindCommandLocked(item.popup, id, owner, position)) return found;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
      if (owner) *owner = menu;
      if (position) *position = static_cast<int>(i);
      return &item;
    }
  }
  return nullptr;
}

// Copies the menu and its submenus into plain values, giving an empty list for an unknown handle.
// The lock must be held throughout.
std::vector<menus::Item> SnapshotLocked(HMENU menu) {
  std::vector<menus::Item> out;
  MenuRec* m = MenuLocked(menu);
  if (!m) return out;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItemRec& item = m->items[i];
    menus::Item snap;
    snap.text = item.text;
    snap.id = item.id;
    snap.separator = (item.flags & MF_SEPARATOR) != 0;
    // Greyed and disabled are two flags in the item but one state in the snapshot.
    snap.grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    snap.checked = (item.flags & MF_CHECKED) != 0;
    snap.isDefault = m->defaultItem == static_cast<int>(i);
    snap.isPopup = item.popup != nullptr;
    if (item.popup) snap.popup = SnapshotLocked(item.popup);
    out.push_back(std::move(snap));
  }
  return out;
}

bool IsSystemMenuLocked(HMENU menu) {
  MenuRec* m = MenuLocked(menu);
  return m && m->isSystem;
}

}  // namespace suite::controls

namespace suite::menus {

// For callers without the lock; it is held only during the copy, and the result does not change
// when the menu does.
std::vector<Item> Snapshot(HMENU menu) {
  std::lock_guard<std::mutex> guard(controls::MenuLock());
  return controls::SnapshotLocked(menu);
}

namespace {

// Writes one line per item. Each level adds four spaces, and a two-character marker follows: a
// checked default item "Open" at the top gives "> [x] Open", and a plain one inside a submenu
// starts with six spaces.
void DescribeInto(const std::vector<Item>& items, const std::string& indent, std::vector<std::string>& lines) {
  for (const Item& item : items) {
    if (item.separator) {
      lines.push_back(indent + "  ----");
      continue;
    }
    std::string line = indent + (item.isDefault ? "> " : "  ") + (item.checked ? "[x] " : "") + item.text;
    if (item.grayed) line += " (grey)";
    if (item.isPopup) line += " >>";
    lines.push_back(line);
    if (item.isPopup) DescribeInto(item.popup, indent + "    ", lines);
  }
}

}  // namespace

std::vector<std::string> Describe(const std::vector<Item>& items) {
  std::vector<std::string> lines;
  DescribeInto(items, "", lines);
  return lines;
}

}  // namespace suite::menus

using namespace suite::controls;

extern "C" {

HMENU WINAPI CreateMenu(void) {
  std::lock_guard<std::mutex> guard(MenuLock());
  return NewLocked(false);
}

HMENU WINAPI CreatePopupMenu(void) {
  std::lock_guard<std::mutex> guard(MenuLock());
  return NewLocked(true);
}

BOOL WINAPI DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> guard(MenuLock());
  if (!MenuLocked(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Submenus go with their parent. The window tables are then cleared of this handle, so that
  // GetMenu does not hand out a menu that is gone.
  DestroyLocked(menu);
  for (auto* table : {&All().bars, &All().systemMenus})
    std::erase_if(*table, [menu](const auto& entry) { return entry.second == menu; });
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> guard(MenuLock());
  return MenuLocked(menu) != nullptr;
}

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name) {
  const suite::res::ModuleResources* resources = suite::res::Of(instance);
  // Stays -1 for a null name or one that is neither a number resource nor of the form "#123", and
  // the lookup is then skipped. "#123" gives 123.
  int id = -1;
  if (IS_INTRESOURCE(name))
    id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  else if (name && name[0] == '#')
    id = std::atoi(name + 1);
  const suite::res::MenuTemplate* source = resources && id >= 0 ? resources->Menu(id) : nullptr;
  if (!source) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The template is found without the lock; only the building touches the shared tables. Each call
  // makes a new menu with its own handles.
  std::lock_guard<std::mutex> guard(MenuLock());
  return BuildLocked(source->items, false);
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  // Position -1 makes Insert skip the lookup and append.
  return Insert(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  return Insert(menu, position, flags, idOrPopup, text);
}

BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    MenuItemRec* item = ItemLocked(menu, position, flags);
    // The replacement is built completely before it is moved in, so a bad submenu handle leaves
    // the old item untouched. The item keeps its index, and with it its place as default.
    MenuItemRec next;
    if (!item || !MakeItem(flags, idOrPopup, text, next)) return FALSE;
    *item = std::move(next);
  }
  Tell(menu);
  return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
// Unlike DeleteMenu, this leaves the submenu alive, so the caller can attach it elsewhere or
// destroy it.
BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

HMENU WINAPI GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRec* m = MenuLocked(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<size_t>(position)].popup;
}

int WINAPI GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRec* m = MenuLocked(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRec* m = MenuLocked(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItemRec& item = m->items[static_cast<size_t>(position)];
  // Popups answer -1, the same as a bad position, and separators answer 0.
  return item.popup ? static_cast<UINT>(-1) : (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

int WINAPI GetMenuStringA(HMENU menu, UINT position, LPSTR text, int size, UINT flags) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuItemRec* item = ItemLocked(menu, position, flags);
  if (!item) return 0;
  // Without a buffer the call returns the length of the text, so a caller can ask for the size
  // first.
  if (!text || size <= 0) return static_cast<int>(item->text.size());
  return CopyOut(item->text, text, size);
}

UINT WINAPI GetMenuState(HMENU menu, UINT position, UINT flags) {
  std::lock_guard<std::mutex> guard(MenuLock());
  HMENU owner = nullptr;
  int index = -1;
  MenuItemRec* item = ItemLocked(menu, position, flags, &owner, &index);
  if (!item) return static_cast<UINT>(-1);
  UINT state = item->flags & ~MF_POPUP;
  // A search by command may end in a submenu, and the default index counts within that menu, hence
  // `owner` and not `menu`.
  if (MenuLocked(owner)->defaultItem == index) state |= MF_DEFAULT;
  if (item->popup) {
    MenuRec* sub = MenuLocked(item->popup);
    // For a popup the low byte holds flags and the next one the item count: a submenu of 3 items
    // gives 3 << 8 = 0x300, with MF_POPUP 0x310. The count is 0 if the submenu has been destroyed.
    state = (state & 0xFF) | MF_POPUP | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return state;
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT position, UINT check) {
  DWORD old;
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    // `check` carries both the way to find the item and the new state. ItemLocked looks only at
    // MF_BYPOSITION, and the update below only at MF_CHECKED.
    MenuItemRec* item = ItemLocked(menu, position, check);
    if (!item) return static_cast<DWORD>(-1);
    old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  }
  Tell(menu);
  return old;
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT position, UINT enable) {
  BOOL old;
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    MenuItemRec* item = ItemLocked(menu, position, enable);
    if (!item) return -1;
    // Read before the update, as the caller gets the previous state; -1 is kept for a missing item
    // because 0 means it was enabled.
    old = static_cast<BOOL>(item->flags & (MF_GRAYED | MF_DISABLED));
    // MF_ENABLED is zero, so passing it clears both bits.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  }
  Tell(menu);
  return old;
}

BOOL WINAPI SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    MenuRec* m = MenuLocked(menu);
    if (!m) return FALSE;
    // Tested first, since -1 asks for no default and would otherwise be looked up as a position or
    // command.
    if (item == static_cast<UINT>(-1)) {
      m->defaultItem = -1;
    } else if (byPosition) {
      if (item >= m->items.size()) return FALSE;
      m->defaultItem = static_cast<int>(item);
    } else {
      // By command: an item of this menu itself.
      auto it = std::find_if(m->items.begin(), m->items.end(), [item](const MenuItemRec& r) {
        return !r.popup && !(r.flags & MF_SEPARATOR) && r.id == item;
      });
      // A failed lookup leaves the earlier default in place.
      if (it == m->items.end()) return FALSE;
      m->defaultItem = static_cast<int>(it - m->items.begin());
    }
  }
  Tell(menu);
  return TRUE;
}

UINT WINAPI GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRec* m = MenuLocked(menu);
  if (!m || m->defaultItem < 0) return static_cast<UINT>(-1);
  // The index is in range because setting the default checks it, and Insert and Remove move it
  // along with the items.
  const MenuItemRec& item = m->items[static_cast<size_t>(m->defaultItem)];
  // A greyed default counts as none unless the caller passes GMDI_USEDISABLED.
  if ((item.flags & (MF_GRAYED | MF_DISABLED)) && !(flags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
  return byPosition ? static_cast<UINT>(m->defaultItem) : item.id;
}

HMENU WINAPI GetMenu(HWND hwnd) {
  std::lock_guard<std::mutex> guard(MenuLock());
  auto it = All().bars.find(hwnd);
  return it == All().bars.end() ? nullptr : it->second;
}

// Attaches a menu as the window's bar; null takes the bar away. The previous menu is only
// detached, not destroyed, so its handle stays usable. The notification waits until the lock is
// released.
BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    if (menu && !MenuLocked(menu)) return FALSE;
    if (menu)
      All().bars[hwnd] = menu;
    else
      All().bars.erase(hwnd);
  }
  suite::user::NotifyWindowChange(hwnd, suite::user::WindowChange::menu);
  return TRUE;
}

// Only checks the window: SetMenu and Tell already announce changes as they happen.
BOOL WINAPI DrawMenuBar(HWND hwnd) { return IsWindow(hwnd); }

// Makes a window's system menu on first request and returns the same handle afterwards, so a
// program's edits to it last. With `revert` the menu is destroyed and null returned, and the next
// plain call builds the standard one again.
HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::mutex> guard(MenuLock());
  auto& table = All().systemMenus;
  auto it = table.find(hwnd);
  if (revert) {
    if (it != table.end()) {
      DestroyLocked(it->second);
      table.erase(it);
    }
    return nullptr;
  }
  // The table may still name a menu that was destroyed as part of another one, so the handle is
  // checked and a new menu takes its place if needed.
  if (it != table.end() && MenuLocked(it->second)) return it->second;
  HMENU menu = NewLocked(true);
  MenuRec& m = All().menus.at(menu);
  m.isSystem = true;
  // A null text stands for the separator.
  const std::pair<const char*, UINT> items[] = {
      {"&Restore", SC_RESTORE},   {"&Move", SC_MOVE}, {"&Size", SC_SIZE},          {"Mi&nimize", SC_MINIMIZE},
      {"Ma&ximize", SC_MAXIMIZE}, {nullptr, 0},       {"&Close\tAlt+F4", SC_CLOSE}};
  for (const auto& [text, id] : items)
    m.items.push_back(MenuItemRec{text ? text : "", id, text ? 0u : static_cast<UINT>(MF_SEPARATOR), nullptr});
  // Index 6 is Close: five commands at 0 to 4, the separator at 5, then Close.
  m.defaultItem = 6;
  table[hwnd] = menu;
  return menu;
}

}  // extern "C"
