// The desktop model of a machine: screen size, cursor, keys and buttons
// held, and the log of every input event, injected (keybd_event,
// mouse_event, SetCursorPos) or typed by a test as a person would.  Tests
// read it; a desktop backend may stand behind it later.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "windef.h"

namespace suite::desktop {

struct InputEvent {
  enum class Kind { key, mouse, cursor } kind = Kind::key;
  // key: virtual key, scan code and KEYEVENTF_ flags.
  BYTE vk = 0;
  BYTE scan = 0;
  // key: KEYEVENTF_ flags; mouse: MOUSEEVENTF_ flags.
  DWORD flags = 0;
  // mouse: the relative move as given (or absolute 0..65535); cursor: the
  // position set.
  LONG dx = 0, dy = 0;
  DWORD data = 0;
  POINT cursorAfter{};
  // mouse: where the move aimed before the screen's edges held the cursor
  // (what a low-level mouse hook sees: a move against the right edge aims
  // past it); cursor: the position asked for.
  POINT aimed{};
  uint64_t time = 0;  // suite clock
  bool injected = true;  // false for input typed through the test driver
};

struct Version {
  DWORD major = 5, minor = 1, build = 2600;
  DWORD platform = 2;  // VER_PLATFORM_WIN32_NT
  std::string servicePack = "Service Pack 2";

  static Version WindowsXP() { return {}; }
  static Version Windows2000() { return {5, 0, 2195, 2, "Service Pack 4"}; }
  static Version Windows98() { return {4, 10, 67766446, 1, ""}; }
  static Version WindowsME() { return {4, 90, 73010104, 1, ""}; }
};

class Desktop {
 public:
  Desktop();

  // Screen.
  SIZE ScreenSize() const;
  void SetScreenSize(int width, int height);

  // Cursor (kept inside the screen).
  POINT Cursor() const;
  int CursorShowCount() const;

  bool IsKeyDown(int vk) const;
  bool IsToggled(int vk) const;
  std::vector<InputEvent> Log() const;
  void ClearLog();
  // Keys down now, in virtual-key order.
  std::vector<int> KeysDown() const;

  Version GetVersion() const;
  void SetVersion(const Version& v);

  // Applies one input event: updates keys, buttons and cursor, logs it and
  // tells the listeners.  keybd_event and mouse_event end here; so does the
  // test driver's typing (injected = false).
  void Key(BYTE vk, BYTE scan, DWORD flags, bool injected);
  void Mouse(DWORD flags, LONG dx, LONG dy, DWORD data, bool injected);
  void PlaceCursor(int x, int y, bool injected);
  int ShowCursor(bool show);

  // Called after every input event, on the thread that made it, outside the
  // model's lock (hook libraries and the window layer listen here).
  using Listener = std::function<void(const InputEvent&)>;
  int AddListener(Listener listener);
  void RemoveListener(int id);

 private:
  void Notify(const InputEvent& e);

  mutable std::mutex lock_;
  SIZE screen_{1024, 768};
  POINT cursor_{512, 384};
  int cursorShow_ = 0;
  bool down_[256] = {};
  bool toggled_[256] = {};
  std::vector<InputEvent> log_;
  Version version_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 1;
};

// The calling thread's machine's desktop.
Desktop& Current();

}  // namespace suite::desktop
