// The window hierarchy: finding and enumerating windows, parents, owners,
// siblings and dialog items.  None of these sends a message, so they work
// on windows whose thread is blocked.
//
// FindWindowA and FindWindowExA search the caller's machine's desktop:
// another machine's top-level and message-only windows are on another PC.
#include <algorithm>

#include "suite/machine.h"
#include "user.h"

namespace suite::user {
namespace {

bool ClassMatches(const Window& w, LPCSTR className) {
  if (!className) return true;
  if (IS_INTRESOURCE(className)) return w.cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
  return SameName(w.cls->name, className);
}

// Every window below `parent`, depth first, in creation order.
void Descendants(HWND parent, std::vector<HWND>& out) {
  Window* w = WindowLocked(parent);
  if (!w) return;
  for (HWND child : std::vector<HWND>(w->children)) {
    out.push_back(child);
    Descendants(child, out);
  }
}

BOOL Enumerate(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND hwnd : list) {
    if (!IsWindow(hwnd)) continue;
    if (!proc(hwnd, lParam)) return FALSE;
  }
  return TRUE;
}

const std::vector<HWND>* SiblingList(const Window& w) {
  if (w.parent) {
    Window* p = WindowLocked(w.parent);
    return p ? &p->children : nullptr;
  }
  return w.messageOnly ? &MessageOnlyLocked() : &TopLevelLocked();
}

bool OnMachine(const Window& w, const machine::Machine* m) {
  return (w.thread->machine ? w.thread->machine.get() : machine::Default().get()) == m;
}

HWND Invalid() {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

}  // namespace
}  // namespace suite::user

using namespace suite::user;
using suite::kernel::Lock;

extern "C" {

HWND WINAPI FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  const std::shared_ptr<suite::machine::Machine> mine = suite::machine::Current();
  const suite::machine::Machine* machine = nullptr;  // any: the children of a given window
  Guard lock(Lock());
  const std::vector<HWND>* list;
  if (parent == nullptr || parent == kDesktopWindow) {
    list = &TopLevelLocked();
    machine = mine.get();
  } else if (parent == HWND_MESSAGE) {
    list = &MessageOnlyLocked();
    machine = mine.get();
  } else {
    Window* p = WindowLocked(parent);
    if (!p) return Invalid();
    list = &p->children;
  }
  auto it = list->begin();
  if (childAfter) {
    it = std::find(list->begin(), list->end(), childAfter);
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    Window* w = WindowLocked(*it);
    if (!w || (machine && !OnMachine(*w, machine))) continue;
    if (ClassMatches(*w, className) && (!windowName || SameName(w->text, windowName))) return w->hwnd;
  }
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard lock(Lock());
    list = TopLevelLocked();
  }
  return Enumerate(list, proc, lParam);
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard lock(Lock());
    if (parent == nullptr || parent == kDesktopWindow) {
      for (HWND top : std::vector<HWND>(TopLevelLocked())) {
        list.push_back(top);
        Descendants(top, list);
      }
    } else {
      Descendants(parent, list);
    }
  }
  return Enumerate(list, proc, lParam);
}

BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard lock(Lock());
    for (HWND top : TopLevelLocked())
      if (Window* w = WindowLocked(top); w && w->thread->id == threadId) list.push_back(top);
  }
  return Enumerate(list, proc, lParam);
}

HWND WINAPI GetParent(HWND hwnd) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) return Invalid();
  if (w->style & WS_CHILD) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI SetParent(HWND child, HWND newParent) {
  HWND old;
  {
    Guard lock(Lock());
    if (newParent == kDesktopWindow) newParent = nullptr;
    Window* w = WindowLocked(child);
    Window* p = newParent ? WindowLocked(newParent) : nullptr;
    if (!w || (newParent && !p) || child == newParent || (newParent && IsDescendantLocked(child, newParent))) {
      return Invalid();
    }
    old = w->parent;
    std::vector<HWND>& from = old ? WindowLocked(old)->children : w->messageOnly ? MessageOnlyLocked() : TopLevelLocked();
    from.erase(std::remove(from.begin(), from.end(), child), from.end());
    w->parent = newParent;
    w->messageOnly = false;
    if (p)
      p->children.push_back(child);
    else
      TopLevelLocked().insert(TopLevelLocked().begin(), child);
  }
  NotifyWindowChange(child, WindowChange::parent);
  return old ? old : kDesktopWindow;
}

HWND WINAPI GetWindow(HWND hwnd, UINT relation) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) return Invalid();
  if (relation == GW_OWNER) return w->owner;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  const std::vector<HWND>* siblings = SiblingList(*w);
  if (!siblings || siblings->empty()) return nullptr;
  auto it = std::find(siblings->begin(), siblings->end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings->front();
    case GW_HWNDLAST:
      return siblings->back();
    case GW_HWNDNEXT:
      return it == siblings->end() || it + 1 == siblings->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == siblings->begin() || it == siblings->end() ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND WINAPI GetTopWindow(HWND hwnd) {
  if (hwnd == nullptr || hwnd == kDesktopWindow) {
    Guard lock(Lock());
    return TopLevelLocked().empty() ? nullptr : TopLevelLocked().front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) return Invalid();
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent : kDesktopWindow;
    case GA_ROOT:
    case GA_ROOTOWNER:
      while (w->parent) w = WindowLocked(w->parent);
      if (flags == GA_ROOTOWNER)
        while (w->owner && WindowLocked(w->owner)) w = WindowLocked(w->owner);
      return w->hwnd;
    default:
      return nullptr;
  }
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  Guard lock(Lock());
  return WindowLocked(hwnd) && IsDescendantLocked(parent, hwnd);
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  Guard lock(Lock());
  Window* w = WindowLocked(dialog);
  if (!w) return Invalid();
  for (HWND child : w->children)
    if (Window* c = WindowLocked(child); c && static_cast<int>(c->id) == id) return child;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) {
    Invalid();
    return 0;
  }
  return static_cast<int>(w->id);
}

}  // extern "C"
