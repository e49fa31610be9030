// The test driver (suite/driver.h): finding windows, reading them, and a
// person's mouse and keyboard input delivered as posted messages through
// the desktop model.
#include "suite/driver.h"

#include <algorithm>
#include <cctype>

#include "commctrl.h"
#include "suite/clock.h"
#include "suite/desktop.h"
#include "suite/machine.h"
#include "suite/message_boxes.h"
#include "user.h"

namespace suite::driver {
namespace {

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string ClassOf(HWND hwnd) {
  char name[128];
  return GetClassNameA(hwnd, name, sizeof name) > 0 ? std::string(name) : std::string();
}

bool Matches(HWND hwnd, const Query& q) {
  if (!q.className.empty() && !SameText(ClassOf(hwnd), q.className)) return false;
  if (!q.title.empty() && TextOf(hwnd) != q.title) return false;
  if (q.id != -1 && GetDlgCtrlID(hwnd) != q.id) return false;
  if (q.visibleOnly && !IsVisible(hwnd)) return false;
  return OnThisMachine(hwnd);
}

void Collect(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    out.push_back(c);
    Collect(c, out);
  }
}

// Client coordinates in a mouse message's lParam.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

WPARAM MouseKeys() {
  desktop::Desktop& d = desktop::Current();
  WPARAM keys = 0;
  if (d.IsKeyDown(VK_LBUTTON)) keys |= MK_LBUTTON;
  if (d.IsKeyDown(VK_RBUTTON)) keys |= MK_RBUTTON;
  if (d.IsKeyDown(VK_MBUTTON)) keys |= MK_MBUTTON;
  if (d.IsKeyDown(VK_SHIFT)) keys |= MK_SHIFT;
  if (d.IsKeyDown(VK_CONTROL)) keys |= MK_CONTROL;
  return keys;
}

// Where mouse input at the cursor goes: the capture, else the window
// under the cursor.
HWND MouseTarget(POINT screen) {
  if (HWND capture = GetCapture()) return capture;
  return WindowFromPoint(screen);
}

void PostMouse(HWND target, UINT message, POINT screen) {
  if (!target) return;
  POINT client = screen;
  ScreenToClient(target, &client);
  PostMessageA(target, message, MouseKeys(), PointParam(client));
}

// A top-level window with an enabled owned popup of this machine in front
// (a modal dialog or box) takes no clicks.
bool BlockedByModal(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  return top && !IsWindowEnabled(top);
}

UINT DownMessage(Button b) { return b == Button::left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN; }
UINT UpMessage(Button b) { return b == Button::left ? WM_LBUTTONUP : WM_RBUTTONUP; }
UINT DoubleMessage(Button b) { return b == Button::left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK; }
DWORD DownFlag(Button b) { return b == Button::left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN; }
DWORD UpFlag(Button b) { return b == Button::left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP; }

HWND KeyTarget() {
  if (HWND focus = GetFocus()) return focus;
  return GetActiveWindow();
}

LPARAM KeyParam(BYTE vk, bool up, bool wasDown) {
  const UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
  LPARAM l = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
  const bool extended = vk == VK_RIGHT || vk == VK_LEFT || vk == VK_UP || vk == VK_DOWN || vk == VK_INSERT ||
                        vk == VK_DELETE || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT ||
                        vk == VK_RCONTROL || vk == VK_RMENU || vk == VK_DIVIDE;
  if (extended) l |= 1L << 24;
  if (desktop::Current().IsKeyDown(VK_MENU)) l |= 1L << 29;
  if (wasDown || up) l |= 1L << 30;
  if (up) l |= static_cast<LPARAM>(1UL << 31);
  return l;
}

void Key(BYTE vk, bool up) {
  desktop::Desktop& d = desktop::Current();
  const bool wasDown = d.IsKeyDown(vk);
  const BYTE scan = static_cast<BYTE>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  d.Key(vk, scan, up ? KEYEVENTF_KEYUP : 0, false);
  HWND target = KeyTarget();
  if (!target) return;
  // With Alt held (and for F10) keys are system keys.
  const bool alt = d.IsKeyDown(VK_MENU) || vk == VK_MENU || vk == VK_F10;
  const UINT message = alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  PostMessageA(target, message, vk, KeyParam(vk, up, wasDown));
}

}  // namespace

bool OnThisMachine(HWND hwnd) {
  std::shared_ptr<machine::Machine> mine = machine::Current();
  kernel::Guard lock(kernel::Lock());
  user::Window* w = user::WindowLocked(hwnd);
  if (!w) return false;
  const machine::Machine* theirs = w->thread->machine ? w->thread->machine.get() : machine::Default().get();
  return theirs == mine.get();
}

std::vector<HWND> FindAll(const Query& query) {
  std::vector<HWND> all;
  if (query.within) {
    Collect(query.within, all);
  } else {
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) {
      all.push_back(top);
      Collect(top, all);
    }
  }
  std::vector<HWND> found;
  for (HWND h : all)
    if (Matches(h, query)) found.push_back(h);
  return found;
}

HWND Find(const Query& query) {
  std::vector<HWND> found = FindAll(query);
  return found.empty() ? nullptr : found.front();
}

HWND FindWindowByTitle(const std::string& title) {
  Query q;
  q.title = title;
  return Find(q);
}

HWND FindDialog(const std::string& caption) {
  Query q;
  q.className = WC_DIALOG;
  q.title = caption;
  return Find(q);
}

HWND FindControl(HWND parent, int id) {
  Query q;
  q.within = parent;
  q.id = id;
  q.visibleOnly = false;
  return Find(q);
}

std::string TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool IsEnabled(HWND hwnd) {
  // Up to the top-level window: an owner's state is not the window's.
  for (HWND h = hwnd; h; h = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
    if (!IsWindowEnabled(h)) return false;
  return hwnd != nullptr && IsWindow(hwnd);
}

bool IsVisible(HWND hwnd) { return hwnd && IsWindowVisible(hwnd); }

void Settle() {
  if (clock::IsVirtual())
    clock::RunUntilIdle();
  else
    Sleep(20);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  if (clock::IsVirtual()) return clock::RunUntil(condition, timeoutMs);
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

HWND WaitForWindow(const Query& query, DWORD timeoutMs) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = Find(query)) != nullptr; }, timeoutMs);
  return found;
}

bool ClickAt(HWND hwnd, POINT at, Button button, int clicks) {
  if (!OnThisMachine(hwnd) || !IsVisible(hwnd) || !IsEnabled(hwnd) || BlockedByModal(hwnd)) return false;
  POINT screen = at;
  ClientToScreen(hwnd, &screen);
  desktop::Desktop& d = desktop::Current();
  d.PlaceCursor(screen.x, screen.y, false);
  PostMessageA(hwnd, WM_MOUSEMOVE, MouseKeys(), PointParam(at));
  for (int i = 0; i < clicks; ++i) {
    d.Mouse(DownFlag(button), 0, 0, 0, false);
    // The second press of a double click is a double-click message for
    // classes that ask for them.
    const bool dbl = i % 2 == 1 && (GetClassLongA(hwnd, GCL_STYLE) & CS_DBLCLKS);
    PostMessageA(hwnd, dbl ? DoubleMessage(button) : DownMessage(button), MouseKeys(), PointParam(at));
    d.Mouse(UpFlag(button), 0, 0, 0, false);
    PostMessageA(hwnd, UpMessage(button), MouseKeys(), PointParam(at));
  }
  Settle();
  return true;
}

namespace {
POINT Centre(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
}
}  // namespace

bool Click(HWND hwnd) { return ClickAt(hwnd, Centre(hwnd)); }
bool DoubleClick(HWND hwnd) { return ClickAt(hwnd, Centre(hwnd), Button::left, 2); }
bool RightClick(HWND hwnd) { return ClickAt(hwnd, Centre(hwnd), Button::right, 1); }

bool ClickButton(HWND dialog, int id) {
  HWND button = FindControl(dialog, id);
  return button && Click(button);
}

bool ClickToolbarButton(HWND toolbar, UINT command) {
  DWORD_PTR index = static_cast<DWORD_PTR>(-1);
  if (!SendMessageTimeoutA(toolbar, TB_COMMANDTOINDEX, command, 0, SMTO_ABORTIFHUNG, 5000, &index) ||
      static_cast<int>(index) < 0)
    return false;
  RECT r{};
  DWORD_PTR ok = 0;
  if (!SendMessageTimeoutA(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r), SMTO_ABORTIFHUNG, 5000, &ok) ||
      !ok)
    return false;
  return ClickAt(toolbar, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

bool ClickMinimize(HWND hwnd) {
  if (!OnThisMachine(hwnd) || !IsVisible(hwnd) || BlockedByModal(hwnd)) return false;
  RECT r;
  GetWindowRect(hwnd, &r);
  // The button sits at the right of the caption.
  const POINT at{r.right - 60, r.top + 8};
  desktop::Current().PlaceCursor(at.x, at.y, false);
  desktop::Current().Mouse(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, false);
  PostMessageA(hwnd, WM_NCLBUTTONDOWN, HTMINBUTTON, MAKELPARAM(at.x, at.y));
  desktop::Current().Mouse(MOUSEEVENTF_LEFTUP, 0, 0, 0, false);
  Settle();
  return true;
}

void MoveMouse(int x, int y) {
  desktop::Desktop& d = desktop::Current();
  d.PlaceCursor(x, y, false);
  const POINT p = d.Cursor();
  PostMouse(MouseTarget(p), WM_MOUSEMOVE, p);
  Settle();
}

void MouseDown(Button button) {
  desktop::Desktop& d = desktop::Current();
  d.Mouse(DownFlag(button), 0, 0, 0, false);
  const POINT p = d.Cursor();
  PostMouse(MouseTarget(p), DownMessage(button), p);
  Settle();
}

void MouseUp(Button button) {
  desktop::Desktop& d = desktop::Current();
  const POINT p = d.Cursor();
  HWND target = MouseTarget(p);  // the capture holds until after the release
  d.Mouse(UpFlag(button), 0, 0, 0, false);
  PostMouse(target, UpMessage(button), p);
  Settle();
}

void KeyDown(BYTE vk) {
  Key(vk, false);
  Settle();
}

void KeyUp(BYTE vk) {
  Key(vk, true);
  Settle();
}

void PressKey(BYTE vk) {
  KeyDown(vk);
  KeyUp(vk);
}

void PressChord(std::initializer_list<BYTE> modifiers, BYTE vk) {
  for (BYTE m : modifiers) KeyDown(m);
  PressKey(vk);
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) KeyUp(*it);
}

void TypeText(const std::string& text) {
  for (char c : text) {
    const SHORT scan = VkKeyScanA(c);
    if (scan == -1) continue;
    const BYTE vk = static_cast<BYTE>(scan & 0xFF);
    if (scan & 0x100)
      PressChord({VK_SHIFT}, vk);
    else
      PressKey(vk);
  }
}

bool FocusOn(HWND hwnd) {
  if (!OnThisMachine(hwnd) || !IsVisible(hwnd) || !IsEnabled(hwnd)) return false;
  SetFocus(hwnd);
  Settle();
  return GetFocus() == hwnd;
}

bool AnswerMessageBox(int answer, DWORD timeoutMs) {
  std::optional<ui::MessageBoxRecord> box;
  if (!WaitUntil([&] { return (box = ui::OpenMessageBox()).has_value(); }, timeoutMs)) return false;
  HWND button = FindControl(box->box, answer);
  if (!button) return false;
  return Click(button);
}

}  // namespace suite::driver
