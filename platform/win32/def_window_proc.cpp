// DefWindowProcA: what a window does with a message its procedure passes
// on.  It keeps the text, closes on WM_CLOSE, carries out the system
// commands, and turns non-client clicks on the caption buttons into them.
#include <algorithm>
#include <cstring>

#include "user.h"

using namespace suite::user;
using suite::kernel::Lock;

extern "C" {

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
        Guard lock(Lock());
        if (Window* w = WindowLocked(hwnd)) w->text = create->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT:
      StoreText(hwnd, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<LPSTR>(lParam);
      if (!out || wParam == 0) return 0;
      Guard lock(Lock());
      Window* w = WindowLocked(hwnd);
      if (!w) return 0;
      const size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Guard lock(Lock());
      Window* w = WindowLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETICON: {
      if (wParam > 1) return 0;
      Guard lock(Lock());
      Window* w = WindowLocked(hwnd);
      if (!w) return 0;
      HICON old = w->icons[wParam];
      w->icons[wParam] = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      if (wParam > 1) return 0;
      Guard lock(Lock());
      Window* w = WindowLocked(hwnd);
      return w ? reinterpret_cast<LRESULT>(w->icons[wParam]) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        case SC_CLOSE:
          if (!(GetClassLongA(hwnd, GCL_STYLE) & CS_NOCLOSE)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MOUSEMENU:
        case SC_KEYMENU:
          // The window menu opens at the window's corner; the choice comes
          // back as WM_SYSCOMMAND.
          if (GetWindowLongA(hwnd, GWL_STYLE) & WS_SYSMENU) {
            RECT r{};
            GetWindowRect(hwnd, &r);
            TrackPopupMenu(GetSystemMenu(hwnd, FALSE), TPM_LEFTBUTTON, r.left, r.top, 0, hwnd, nullptr);
          }
          break;
        default:
          break;
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      // No button to hold down here: a press on a caption button is the
      // command at once.  A window its program hid meanwhile (minimising
      // to the notification area) has no button left to release on.
      if (!IsWindowVisible(hwnd)) return 0;
      switch (wParam) {
        case HTMINBUTTON:
          SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
          break;
        case HTMAXBUTTON:
          SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
          break;
        case HTCLOSE:
          SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ClientToScreen(hwnd, &p);
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CONTEXTMENU: {
      HWND parent = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (parent) SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam);
      return 0;
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      return 0;
  }
}

}  // extern "C"
