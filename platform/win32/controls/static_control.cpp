// The "Static" class: text labels and pictures.  An SS_ICON or SS_BITMAP
// control created from a template shows the image its text names in the
// creating module; STM_SETICON and STM_SETIMAGE replace it.
#include <cstdlib>

#include "control_state.h"

namespace suite::controls {
namespace {

struct Static : ControlState {
  HANDLE image = nullptr;
  UINT imageType = 0;
};

// "128", "#128" or a name: the resource the template names.
HANDLE LoadNamed(HINSTANCE instance, const char* name, UINT type) {
  if (!name || !*name) return nullptr;
  std::string text = name;
  if (text[0] == '#') text.erase(0, 1);
  char* end = nullptr;
  const long id = std::strtol(text.c_str(), &end, 10);
  LPCSTR resource = end && *end == '\0' && !text.empty() ? MAKEINTRESOURCEA(id) : name;
  return LoadImageA(instance, resource, type, 0, 0, 0);
}

HANDLE SetImage(HWND hwnd, Static& s, UINT type, HANDLE image) {
  HANDLE old;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    old = s.image;
    s.image = image;
    s.imageType = type;
  }
  Changed(hwnd);
  return old;
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) Attach(hwnd, std::make_shared<Static>());
  auto s = StateOf<Static>(hwnd);
  if (!s || message == WM_NCDESTROY) {
    if (message == WM_NCDESTROY) Detach(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      const DWORD type = static_cast<DWORD>(create->style) & SS_TYPEMASK;
      if ((type == SS_ICON || type == SS_BITMAP) && create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
        const UINT imageType = type == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP;
        std::lock_guard<std::mutex> guard(StateLock());
        s->image = LoadNamed(create->hInstance, create->lpszName, imageType);
        s->imageType = imageType;
      }
      return 0;
    }
    case STM_SETICON:
      return reinterpret_cast<LRESULT>(SetImage(hwnd, *s, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam)));
    case STM_SETIMAGE:
      return reinterpret_cast<LRESULT>(SetImage(hwnd, *s, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam)));
    case STM_GETICON:
    case STM_GETIMAGE: {
      std::lock_guard<std::mutex> guard(StateLock());
      return reinterpret_cast<LRESULT>(s->image);
    }
    case WM_LBUTTONUP:
      if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyCommand(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyCommand(hwnd, STN_DBLCLK);
      return 0;
    case WM_NCHITTEST:
      // Labels let clicks through to what lies below unless they notify.
      return (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

std::optional<StaticState> StaticOf(HWND hwnd) {
  auto s = StateOf<Static>(hwnd);
  if (!s) return std::nullopt;
  std::lock_guard<std::mutex> guard(StateLock());
  return StaticState{s->image, s->imageType};
}

std::vector<std::string> DescribeStatic(HWND hwnd) {
  auto state = StaticOf(hwnd);
  if (!state) return {};
  if (state->image) return {ImageText(ImageOfHandle(state->image))};
  char text[1024];
  GetWindowTextA(hwnd, text, sizeof text);
  const DWORD type = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & SS_TYPEMASK;
  if (type == SS_ICON || type == SS_BITMAP) return {"<no image>"};
  return {text};
}

}  // namespace suite::controls
