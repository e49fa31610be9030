// The desktop model and the Windows input, cursor, metrics and version
// functions over it, with a US keyboard layout.
#include "suite/desktop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "suite/clock.h"
#include "suite/machine.h"
#include "winbase.h"
#include "winuser.h"
#include "winuser_input.h"

namespace suite::desktop {
namespace {

// Set-1 scan codes of the US keyboard by virtual key (0: none).
struct KeyRow {
  BYTE vk;
  BYTE scan;
  char plain;    // the character the key types, 0 for none
  char shifted;  // with Shift
};

constexpr KeyRow kKeys[] = {
    {VK_ESCAPE, 0x01, 0x1b, 0},   {'1', 0x02, '1', '!'},          {'2', 0x03, '2', '@'},
    {'3', 0x04, '3', '#'},        {'4', 0x05, '4', '$'},          {'5', 0x06, '5', '%'},
    {'6', 0x07, '6', '^'},        {'7', 0x08, '7', '&'},          {'8', 0x09, '8', '*'},
    {'9', 0x0A, '9', '('},        {'0', 0x0B, '0', ')'},          {VK_OEM_MINUS, 0x0C, '-', '_'},
    {VK_OEM_PLUS, 0x0D, '=', '+'}, {VK_BACK, 0x0E, '\b', 0},       {VK_TAB, 0x0F, '\t', 0},
    {'Q', 0x10, 'q', 'Q'},        {'W', 0x11, 'w', 'W'},          {'E', 0x12, 'e', 'E'},
    {'R', 0x13, 'r', 'R'},        {'T', 0x14, 't', 'T'},          {'Y', 0x15, 'y', 'Y'},
    {'U', 0x16, 'u', 'U'},        {'I', 0x17, 'i', 'I'},          {'O', 0x18, 'o', 'O'},
    {'P', 0x19, 'p', 'P'},        {VK_OEM_4, 0x1A, '[', '{'},     {VK_OEM_6, 0x1B, ']', '}'},
    {VK_RETURN, 0x1C, '\r', 0},   {VK_CONTROL, 0x1D, 0, 0},       {'A', 0x1E, 'a', 'A'},
    {'S', 0x1F, 's', 'S'},        {'D', 0x20, 'd', 'D'},          {'F', 0x21, 'f', 'F'},
    {'G', 0x22, 'g', 'G'},        {'H', 0x23, 'h', 'H'},          {'J', 0x24, 'j', 'J'},
    {'K', 0x25, 'k', 'K'},        {'L', 0x26, 'l', 'L'},          {VK_OEM_1, 0x27, ';', ':'},
    {VK_OEM_7, 0x28, '\'', '"'},  {VK_OEM_3, 0x29, '`', '~'},     {VK_SHIFT, 0x2A, 0, 0},
    {VK_OEM_5, 0x2B, '\\', '|'},  {'Z', 0x2C, 'z', 'Z'},          {'X', 0x2D, 'x', 'X'},
    {'C', 0x2E, 'c', 'C'},        {'V', 0x2F, 'v', 'V'},          {'B', 0x30, 'b', 'B'},
    {'N', 0x31, 'n', 'N'},        {'M', 0x32, 'm', 'M'},          {VK_OEM_COMMA, 0x33, ',', '<'},
    {VK_OEM_PERIOD, 0x34, '.', '>'}, {VK_OEM_2, 0x35, '/', '?'},  {VK_MULTIPLY, 0x37, '*', 0},
    {VK_MENU, 0x38, 0, 0},        {VK_SPACE, 0x39, ' ', ' '},     {VK_CAPITAL, 0x3A, 0, 0},
    {VK_F1, 0x3B, 0, 0},          {VK_F2, 0x3C, 0, 0},            {VK_F3, 0x3D, 0, 0},
    {VK_F4, 0x3E, 0, 0},          {VK_F5, 0x3F, 0, 0},            {VK_F6, 0x40, 0, 0},
    {VK_F7, 0x41, 0, 0},          {VK_F8, 0x42, 0, 0},            {VK_F9, 0x43, 0, 0},
    {VK_F10, 0x44, 0, 0},         {VK_NUMLOCK, 0x45, 0, 0},       {VK_SCROLL, 0x46, 0, 0},
    {VK_HOME, 0x47, 0, 0},        {VK_UP, 0x48, 0, 0},            {VK_PRIOR, 0x49, 0, 0},
    {VK_SUBTRACT, 0x4A, '-', 0},  {VK_LEFT, 0x4B, 0, 0},          {VK_CLEAR, 0x4C, 0, 0},
    {VK_RIGHT, 0x4D, 0, 0},       {VK_ADD, 0x4E, '+', 0},         {VK_END, 0x4F, 0, 0},
    {VK_DOWN, 0x50, 0, 0},        {VK_NEXT, 0x51, 0, 0},          {VK_INSERT, 0x52, 0, 0},
    {VK_DELETE, 0x53, 0, 0},      {VK_SNAPSHOT, 0x54, 0, 0},      {VK_F11, 0x57, 0, 0},
    {VK_F12, 0x58, 0, 0},         {VK_LWIN, 0x5B, 0, 0},          {VK_RWIN, 0x5C, 0, 0},
    {VK_APPS, 0x5D, 0, 0},        {VK_NUMPAD7, 0x47, '7', 0},     {VK_NUMPAD8, 0x48, '8', 0},
    {VK_NUMPAD9, 0x49, '9', 0},   {VK_NUMPAD4, 0x4B, '4', 0},     {VK_NUMPAD5, 0x4C, '5', 0},
    {VK_NUMPAD6, 0x4D, '6', 0},   {VK_NUMPAD1, 0x4F, '1', 0},     {VK_NUMPAD2, 0x50, '2', 0},
    {VK_NUMPAD3, 0x51, '3', 0},   {VK_NUMPAD0, 0x52, '0', 0},     {VK_DECIMAL, 0x53, '.', 0},
    {VK_DIVIDE, 0x35, '/', 0},    {VK_LSHIFT, 0x2A, 0, 0},        {VK_RSHIFT, 0x36, 0, 0},
    {VK_LCONTROL, 0x1D, 0, 0},    {VK_RCONTROL, 0x1D, 0, 0},      {VK_LMENU, 0x38, 0, 0},
    {VK_RMENU, 0x38, 0, 0},       {VK_PAUSE, 0x45, 0, 0},
};

const KeyRow* ByVk(UINT vk) {
  for (const auto& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

// The first key with the scan code: the navigation keys come before the
// keypad digits, as MapVirtualKey answers with Num Lock off.
const KeyRow* ByScan(UINT scan) {
  for (const auto& k : kKeys)
    if (k.scan == scan) return &k;
  return nullptr;
}

// The generic key of a left- or right-hand one.
int Generic(int vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

}  // namespace

namespace {
// The Windows version a machine reports: SUITE_WINDOWS_VERSION names one
// ("XP", "2000", "98" or "ME"), so that a program can be run as on the
// older systems; XP otherwise.
Version VersionFromEnvironment() {
  const char* name = std::getenv("SUITE_WINDOWS_VERSION");
  if (!name) return Version::WindowsXP();
  if (strcasecmp(name, "2000") == 0) return Version::Windows2000();
  if (strcasecmp(name, "98") == 0) return Version::Windows98();
  if (strcasecmp(name, "ME") == 0) return Version::WindowsME();
  return Version::WindowsXP();
}
}  // namespace

Desktop::Desktop() : version_(VersionFromEnvironment()) {}

SIZE Desktop::ScreenSize() const {
  std::lock_guard<std::mutex> g(lock_);
  return screen_;
}

void Desktop::SetScreenSize(int width, int height) {
  std::lock_guard<std::mutex> g(lock_);
  screen_ = {width, height};
  cursor_ = {std::clamp<LONG>(cursor_.x, 0, width - 1), std::clamp<LONG>(cursor_.y, 0, height - 1)};
}

POINT Desktop::Cursor() const {
  std::lock_guard<std::mutex> g(lock_);
  return cursor_;
}

int Desktop::CursorShowCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return cursorShow_;
}

bool Desktop::IsKeyDown(int vk) const {
  std::lock_guard<std::mutex> g(lock_);
  return vk >= 0 && vk < 256 && down_[vk];
}

bool Desktop::IsToggled(int vk) const {
  std::lock_guard<std::mutex> g(lock_);
  return vk >= 0 && vk < 256 && toggled_[vk];
}

std::vector<int> Desktop::KeysDown() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<int> keys;
  for (int vk = 0; vk < 256; ++vk)
    if (down_[vk]) keys.push_back(vk);
  return keys;
}

std::vector<InputEvent> Desktop::Log() const {
  std::lock_guard<std::mutex> g(lock_);
  return log_;
}

void Desktop::ClearLog() {
  std::lock_guard<std::mutex> g(lock_);
  log_.clear();
}

Version Desktop::GetVersion() const {
  std::lock_guard<std::mutex> g(lock_);
  return version_;
}

void Desktop::SetVersion(const Version& v) {
  std::lock_guard<std::mutex> g(lock_);
  version_ = v;
}

void Desktop::Key(BYTE vk, BYTE scan, DWORD flags, bool injected) {
  InputEvent e;
  e.kind = InputEvent::Kind::key;
  e.vk = vk;
  e.scan = scan;
  e.flags = flags;
  e.injected = injected;
  e.time = clock::Now();
  {
    std::lock_guard<std::mutex> g(lock_);
    const bool up = flags & KEYEVENTF_KEYUP;
    if (!up && !down_[vk]) toggled_[vk] = !toggled_[vk];
    down_[vk] = !up;
    // A left- or right-hand key also moves its generic key; the generic
    // key is up only when neither hand's key is down.
    if (int generic = Generic(vk)) {
      const int left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
      down_[generic] = down_[left] || down_[left + 1];
    } else if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
      const int left = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
      down_[left] = !up;  // the generic key stands for the left-hand one
      if (up) down_[left + 1] = false;
    }
    e.cursorAfter = cursor_;
    log_.push_back(e);
  }
  Notify(e);
}

void Desktop::Mouse(DWORD flags, LONG dx, LONG dy, DWORD data, bool injected) {
  InputEvent e;
  e.kind = InputEvent::Kind::mouse;
  e.flags = flags;
  e.dx = dx;
  e.dy = dy;
  e.data = data;
  e.injected = injected;
  e.time = clock::Now();
  {
    std::lock_guard<std::mutex> g(lock_);
    if (flags & MOUSEEVENTF_MOVE) {
      LONG x = cursor_.x, y = cursor_.y;
      if (flags & MOUSEEVENTF_ABSOLUTE) {
        x = static_cast<LONG>((static_cast<int64_t>(dx) * screen_.cx) / 65536);
        y = static_cast<LONG>((static_cast<int64_t>(dy) * screen_.cy) / 65536);
      } else {
        x += dx;
        y += dy;
      }
      e.aimed = {x, y};
      cursor_ = {std::clamp<LONG>(x, 0, screen_.cx - 1), std::clamp<LONG>(y, 0, screen_.cy - 1)};
    } else {
      e.aimed = cursor_;
    }
    if (flags & MOUSEEVENTF_LEFTDOWN) down_[VK_LBUTTON] = true;
    if (flags & MOUSEEVENTF_LEFTUP) down_[VK_LBUTTON] = false;
    if (flags & MOUSEEVENTF_RIGHTDOWN) down_[VK_RBUTTON] = true;
    if (flags & MOUSEEVENTF_RIGHTUP) down_[VK_RBUTTON] = false;
    if (flags & MOUSEEVENTF_MIDDLEDOWN) down_[VK_MBUTTON] = true;
    if (flags & MOUSEEVENTF_MIDDLEUP) down_[VK_MBUTTON] = false;
    e.cursorAfter = cursor_;
    log_.push_back(e);
  }
  Notify(e);
}

void Desktop::PlaceCursor(int x, int y, bool injected) {
  InputEvent e;
  e.kind = InputEvent::Kind::cursor;
  e.injected = injected;
  e.time = clock::Now();
  {
    std::lock_guard<std::mutex> g(lock_);
    cursor_ = {std::clamp<LONG>(x, 0, screen_.cx - 1), std::clamp<LONG>(y, 0, screen_.cy - 1)};
    e.dx = x;
    e.dy = y;
    e.cursorAfter = cursor_;
    e.aimed = cursor_;
    log_.push_back(e);
  }
  Notify(e);
}

int Desktop::ShowCursor(bool show) {
  std::lock_guard<std::mutex> g(lock_);
  return show ? ++cursorShow_ : --cursorShow_;
}

int Desktop::AddListener(Listener listener) {
  std::lock_guard<std::mutex> g(lock_);
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Desktop::RemoveListener(int id) {
  std::lock_guard<std::mutex> g(lock_);
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void Desktop::Notify(const InputEvent& e) {
  std::vector<std::pair<int, Listener>> listeners;
  {
    std::lock_guard<std::mutex> g(lock_);
    listeners = listeners_;
  }
  for (auto& l : listeners) l.second(e);
}

Desktop& Current() { return machine::Current()->Get<Desktop>(); }

}  // namespace suite::desktop

using suite::desktop::Current;

extern "C" {

void WINAPI keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR) { Current().Key(vk, scan, flags, true); }

void WINAPI mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR) {
  Current().Mouse(flags, static_cast<LONG>(dx), static_cast<LONG>(dy), data, true);
}

SHORT WINAPI GetAsyncKeyState(int vk) { return Current().IsKeyDown(vk) ? static_cast<SHORT>(0x8000) : 0; }

SHORT WINAPI GetKeyState(int vk) {
  auto& d = Current();
  return static_cast<SHORT>((d.IsKeyDown(vk) ? 0x8000 : 0) | (d.IsToggled(vk) ? 1 : 0));
}

BOOL WINAPI GetKeyboardState(PBYTE keyState) {
  if (!keyState) return FALSE;
  auto& d = Current();
  for (int vk = 0; vk < 256; ++vk)
    keyState[vk] = static_cast<BYTE>((d.IsKeyDown(vk) ? 0x80 : 0) | (d.IsToggled(vk) ? 1 : 0));
  return TRUE;
}

UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType) {
  using namespace suite::desktop;
  switch (mapType) {
    case MAPVK_VK_TO_VSC: {
      const KeyRow* k = ByVk(code);
      return k ? k->scan : 0;
    }
    case MAPVK_VSC_TO_VK: {
      const KeyRow* k = ByScan(code);
      if (!k) return 0;
      const int generic = Generic(k->vk);
      return generic ? generic : k->vk;
    }
    case MAPVK_VK_TO_CHAR: {
      if (code >= 'A' && code <= 'Z') return code;
      const KeyRow* k = ByVk(code);
      return k ? static_cast<unsigned char>(k->plain) : 0;
    }
    case MAPVK_VSC_TO_VK_EX: {
      switch (code) {
        case 0x2A: return VK_LSHIFT;
        case 0x36: return VK_RSHIFT;
        case 0x1D: return VK_LCONTROL;
        case 0x38: return VK_LMENU;
        case 0xE01D: return VK_RCONTROL;
        case 0xE038: return VK_RMENU;
        default: {
          const KeyRow* k = ByScan(code);
          return k ? k->vk : 0;
        }
      }
    }
    default:
      return 0;
  }
}

SHORT WINAPI VkKeyScanA(CHAR ch) {
  using namespace suite::desktop;
  const auto c = static_cast<unsigned char>(ch);
  for (const auto& k : kKeys) {
    if (k.plain && static_cast<unsigned char>(k.plain) == c && (k.vk < VK_NUMPAD0 || k.vk > VK_DIVIDE)) return k.vk;
    if (k.shifted && static_cast<unsigned char>(k.shifted) == c && c != ' ') return static_cast<SHORT>(0x100 | k.vk);
  }
  if (c == '\n') return static_cast<SHORT>(0x200 | VK_RETURN);  // Ctrl+Enter
  if (c >= 1 && c <= 26) return static_cast<SHORT>(0x200 | ('A' + c - 1));  // Ctrl+letter
  return -1;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = Current().Cursor();
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  Current().PlaceCursor(x, y, true);
  return TRUE;
}

int WINAPI ShowCursor(BOOL show) { return Current().ShowCursor(show != FALSE); }

BOOL WINAPI ClipCursor(const RECT*) { return TRUE; }

int WINAPI GetSystemMetrics(int index) {
  const SIZE screen = Current().ScreenSize();
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: return screen.cx;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return screen.cy;
    case SM_CYFULLSCREEN: return screen.cy - 19 - 30;  // less the caption and the task bar
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 16;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT: case SM_CMONITORS: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
  }
}

// One screen device context stands for every window's.
HDC WINAPI GetDC(HWND) { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDC00)); }
int WINAPI ReleaseDC(HWND, HDC dc) { return dc ? 1 : 0; }

int WINAPI GetDeviceCaps(HDC dc, int index) {
  if (!dc) return 0;
  const SIZE screen = Current().ScreenSize();
  switch (index) {
    case HORZRES: return screen.cx;
    case VERTRES: return screen.cy;
    case BITSPIXEL: return 32;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    default: return 0;
  }
}

DWORD WINAPI GetVersion(void) {
  const auto v = Current().GetVersion();
  // The high bit marks the Windows 9x family; NT keeps its build there.
  const DWORD high = v.platform == VER_PLATFORM_WIN32_NT ? (v.build & 0x7FFF) : 0xC000;
  return (high << 16) | (v.minor << 8) | v.major;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto v = Current().GetVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platform;
  std::strncpy(info->szCSDVersion, v.servicePack.c_str(), sizeof info->szCSDVersion - 1);
  info->szCSDVersion[sizeof info->szCSDVersion - 1] = '\0';
  return TRUE;
}

}  // extern "C"
