// Observers of window state: every change a person could see (a window
// created or destroyed, its text, visibility, enabled state, style,
// position or parent) is reported here, so that a renderer or a test can
// follow the desktop without polling.
#pragma once

#include "windef.h"

namespace suite::user {

enum class WindowChange {
  created,    // after WM_CREATE succeeded
  destroyed,  // after WM_NCDESTROY; the handle is no longer valid
  text,
  visible,
  enabled,
  style,  // styles set directly, minimised and maximised states
  position,
  parent,
  focus,    // the window gained the keyboard focus
  content,  // a control's content or state: checks, items, selection, images, progress, clip
  menu,     // a popup menu of `hwnd` (its owner) opened or closed
  tray,     // a notification-area icon of `hwnd` (its owner) added, changed or removed
  sound,    // a sound was played (`hwnd` is null)
  prompt,   // a file dialog of `hwnd` (its owner, or null) opened or closed
};

// Runs on the thread that made the change, after it, with no lock of the
// layer held; it may call into the layer.
using WindowObserver = void (*)(void* context, HWND hwnd, WindowChange change);
int AddWindowObserver(WindowObserver observer, void* context);
void RemoveWindowObserver(int id);

// Tells the observers of a change; controls of the layers above (list views,
// toolbars, status bars) report their `content` changes here.
void NotifyWindowChange(HWND hwnd, WindowChange change);

}  // namespace suite::user
