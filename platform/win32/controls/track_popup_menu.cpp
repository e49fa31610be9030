// TrackPopupMenu and TrackPopupMenuEx: the menu opens at a point, the
// owner hears WM_ENTERMENULOOP, WM_INITMENU and WM_INITMENUPOPUP as on
// Windows, and the thread waits until a test chooses an item or dismisses
// the menu (suite/menus.h).  The choice is posted to the owner as
// WM_COMMAND (WM_SYSCOMMAND for a system menu) or returned.
#include "../user.h"
#include "control_state.h"
#include "menu.h"
#include "prompt.h"
#include "suite/driver.h"
#include "suite/machine.h"

namespace suite::controls {
namespace {

struct MenuPrompt : Prompt<menus::Tracked, UINT> {};

MenuPrompt& Prompts() { return machine::Current()->Get<MenuPrompt>(); }

// A person can choose an enabled item that is not a separator or submenu.
bool Choosable(HMENU menu, UINT id) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuItemRec* item = FindCommandLocked(menu, id);
  return item && !(item->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) && !item->popup;
}

UINT Track(HMENU menu, UINT flags, int x, int y, HWND owner) {
  bool system;
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    if (!MenuLocked(menu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return 0;
    }
    system = IsSystemMenuLocked(menu);
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const bool notify = !(flags & TPM_NONOTIFY);
  if (notify) {
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, system));
  }
  menus::Tracked request;
  request.menu = menu;
  request.owner = owner;
  request.flags = flags;
  request.at = POINT{x, y};
  request.items = menus::Snapshot(menu);
  request.openedAt = clock::Now();
  // Whatever the program changes in the menu from here on is what the
  // answer is checked against.
  MenuPrompt& prompt = Prompts();
  auto asked = prompt.Ask(
      std::move(request), [menu](const UINT& id) { return Choosable(menu, id); }, true,
      [owner] { user::NotifyWindowChange(owner, user::WindowChange::menu); },
      [](menus::Tracked& r, const std::optional<UINT>& a) {
        r.chosen = a.value_or(0);
        r.ended = true;
      });
  user::NotifyWindowChange(owner, user::WindowChange::menu);
  if (notify) SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
  const UINT chosen = asked.value_or(0);
  if (chosen && !(flags & TPM_RETURNCMD)) {
    if (system)
      PostMessageA(owner, WM_SYSCOMMAND, chosen, MAKELPARAM(x, y));
    else
      PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  }
  return chosen;
}

}  // namespace

}  // namespace suite::controls

namespace suite::menus {

std::optional<Tracked> Current() { return controls::Prompts().Current(); }
std::vector<Tracked> History() { return controls::Prompts().History(); }
bool Choose(UINT id) { return controls::Prompts().Give(id); }
void Dismiss() { controls::Prompts().Give(std::nullopt); }

bool OpenSystemMenu(HWND hwnd) {
  if (!driver::OnThisMachine(hwnd) || !driver::IsVisible(hwnd) || !(GetWindowLongA(hwnd, GWL_STYLE) & WS_SYSMENU))
    return false;
  RECT r{};
  GetWindowRect(hwnd, &r);
  PostMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(r.left + 8, r.top + 8));
  driver::Settle();
  return true;
}

}  // namespace suite::menus

extern "C" {

BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  const UINT chosen = suite::controls::Track(menu, flags, x, y, owner);
  return flags & TPM_RETURNCMD ? static_cast<BOOL>(chosen) : chosen != 0;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL WINAPI EndMenu(void) {
  if (suite::menus::Current()) suite::menus::Dismiss();
  return TRUE;
}

}  // extern "C"
