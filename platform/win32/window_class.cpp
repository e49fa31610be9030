// Window classes: RegisterClassA/ExA, UnregisterClassA, GetClassInfoA/ExA,
// GetClassNameA and GetClassLongA/PtrA.
//
// Names compare without regard to case.  A class belongs to the module
// (instance) that registered it; a window asks first for its own module's
// class, then for a global one, then for any class of that name, since
// the modules of this layer do not always pass the instance the class was
// registered with.
#include <algorithm>
#include <cstring>

#include "user.h"

namespace suite::user {
namespace {

// Holds the registered window classes in order of registration and answers lookups by name or
// atom. Both registration calls end in Register, which copies the caller's strings into a shared
// record; windows then find that record through FindClassLocked when they are created. The list
// and the records are used under the kernel lock. The window count in a record, kept by window
// creation and unlinking, decides whether the class may be unregistered.
struct ClassTable {
  std::vector<std::shared_ptr<WindowClass>> classes;
  // Goes up by one per class and is not handed back on unregistering. The values stay below
  // 0x10000, which is how a name argument holding an atom is told from a string pointer.
  ATOM nextAtom = 0xC000;
};

ClassTable& Classes() {
  static ClassTable table;
  return table;
}

// A null name also passes IS_INTRESOURCE and compares as atom 0, which matches no class since
// atoms start at 0xC000.
bool Names(const WindowClass& c, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
  return SameName(c.name, name);
}

ATOM Register(const WNDCLASSEXA& wc) {
  // The null test comes before the first character is read. An atom is refused as a name, because
  // the atom is assigned below.
  if (!wc.lpszClassName || (!IS_INTRESOURCE(wc.lpszClassName) && !*wc.lpszClassName) ||
      IS_INTRESOURCE(wc.lpszClassName) || wc.cbWndExtra < 0 || wc.cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard lock(kernel::Lock());
  ClassTable& t = Classes();
  for (const auto& c : t.classes) {
    // Only the same name in the same module clashes; two modules may each register it.
    if (Names(*c, wc.lpszClassName) && c->instance == wc.hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  c->atom = t.nextAtom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  // A menu given by number is kept as the raw pointer value, a named one is copied. Null takes the
  // first branch too, so it is never assigned to the string.
  if (IS_INTRESOURCE(wc.lpszMenuName))
    c->menuId = wc.lpszMenuName;
  else
    c->menuName = wc.lpszMenuName;
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  t.classes.push_back(c);
  return c->atom;
}

// Leaves cbSize to the caller and hands back the name pointer it was given. The menu name may
// point into the class record, so it is good only while that record lives.
void Fill(const WindowClass& c, LPCSTR name, WNDCLASSEXA* out) {
  out->style = c.style;
  out->lpfnWndProc = c.proc;
  out->cbClsExtra = c.clsExtra;
  out->cbWndExtra = c.wndExtra;
  out->hInstance = c.instance;
  out->hIcon = c.icon;
  out->hCursor = c.cursor;
  out->hbrBackground = c.background;
  out->lpszMenuName = c.menuId ? c.menuId : (c.menuName.empty() ? nullptr : c.menuName.c_str());
  out->lpszClassName = name;
  out->hIconSm = c.iconSmall;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // Both ranges have an end, so different lengths compare unequal. Only A to Z are folded; other
  // bytes must match exactly.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    return lower(x) == lower(y);
  });
}

// An exact module match returns at once; otherwise the first global class wins over the first of
// that name. With a local class from module 1 and a global one from module 2, module 1 gets its
// own and module 3 gets the global one.
std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  std::shared_ptr<WindowClass> global, any;
  for (const auto& c : Classes().classes) {
    if (!Names(*c, name)) continue;
    if (c->instance == instance) return c;
    if ((c->style & CS_GLOBALCLASS) && !global) global = c;
    if (!any) any = c;
  }
  return global ? global : any;
}

}  // namespace suite::user

using namespace suite::user;
using suite::kernel::Lock;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The older struct has no small icon, so that field is null.
  const WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,
                       wc->cbWndExtra,      wc->hInstance, wc->hIcon,       wc->hCursor,
                       wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return Register(ex);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*wc);
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance) {
  Guard lock(Lock());
  auto& classes = Classes().classes;
  // Needs the exact module; the fallbacks of FindClassLocked do not apply, so one module cannot
  // remove another's class by name alone.
  auto it = std::find_if(classes.begin(), classes.end(),
                         [&](const auto& c) { return Names(*c, name) && c->instance == instance; });
  if (it == classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if ((*it)->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  classes.erase(it);
  return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR name, LPWNDCLASSEXA out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard lock(Lock());
  auto c = FindClassLocked(name, instance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->cbSize = sizeof(WNDCLASSEXA);
  Fill(*c, name, out);
  // The atom serves as the true result, being nonzero.
  return c->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WNDCLASSEXA ex{};
  // Goes through a local extended struct, so *out stays unchanged when the class is not found.
  const BOOL atom = GetClassInfoExA(instance, name, &ex);
  if (!atom) return FALSE;
  *out = WNDCLASSA{ex.style,   ex.lpfnWndProc, ex.cbClsExtra,     ex.cbWndExtra,  ex.hInstance,
                   ex.hIcon,   ex.hCursor,     ex.hbrBackground,  ex.lpszMenuName, ex.lpszClassName};
  return atom;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR out, int size) {
  if (!out || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    out[0] = 0;
    return 0;
  }
  // One byte is kept for the terminator: with size 5, "Button" is cut to the 4 characters "Butt"
  // and 4 is returned.
  const size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, w->cls->name.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index) {
  Guard lock(Lock());
  Window* w = WindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const WindowClass& c = *w->cls;
  // The named indexes are negative, which leaves zero and up for offsets into the class's extra
  // bytes.
  switch (index) {
    case GCLP_MENUNAME:
      return reinterpret_cast<ULONG_PTR>(c.menuId ? c.menuId : c.menuName.c_str());
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE:
      return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA:
      return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
      return c.style;
    case GCW_ATOM:
      return c.atom;
    default:
      break;
  }
  // The whole value must fit: with 16 extra bytes and 8-byte values, offset 8 is the last one
  // accepted, and 9 would end at 17.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
    ULONG_PTR value;
    // Copied by bytes, as the offset need not be aligned.
    std::memcpy(&value, c.extra.data() + index, sizeof value);
    return value;
  }
  // Zero can also be a stored value, so only the last error tells a bad index apart.
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Keeps the low 32 bits, so pointer values need the Ptr form on a 64-bit build.
DWORD WINAPI GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(GetClassLongPtrA(hwnd, index)); }

}  // extern "C"
