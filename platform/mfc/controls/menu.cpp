// CMenu: owning a menu handle, loading menus from the current resource
// module, and the temporary objects FromHandle gives out.
#include <map>
#include <memory>

#include "afxwin.h"

namespace {

// Temporary objects of this thread, dropped once their menu is gone.
std::map<HMENU, std::unique_ptr<CMenu>>& Temporaries() {
  thread_local std::map<HMENU, std::unique_ptr<CMenu>> map;
  return map;
}

}  // namespace

CMenu::~CMenu() {
  if (!temporary_) DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  auto& map = Temporaries();
  std::erase_if(map, [](const auto& entry) { return !::IsMenu(entry.first); });
  auto& slot = map[menu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->m_hMenu = menu;
    slot->temporary_ = true;
  }
  return slot.get();
}

BOOL CMenu::Attach(HMENU menu) {
  if (!menu) return FALSE;
  DestroyMenu();
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

BOOL CMenu::LoadMenu(LPCSTR name) {
  for (HINSTANCE module : {AfxGetResourceHandle(), AfxGetInstanceHandle()})
    if (HMENU menu = ::LoadMenuA(module, name)) return Attach(menu);
  return FALSE;
}

BOOL CMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEA(id)); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  const BOOL done = ::DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  return done;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  const int length = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  const int n = ::GetMenuStringA(m_hMenu, item, buffer.data(), length + 1, flags);
  text = buffer.c_str();
  return n;
}
