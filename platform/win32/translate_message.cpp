// TranslateMessage: a key press becomes the character the US keyboard
// layout gives it under the key state of the desktop model.
#include <cstring>

#include "user.h"
#include "winuser_input.h"

namespace suite::user {
namespace {

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The character of a key on the US layout, or 0.
char CharacterOf(UINT vk, bool shift, bool caps, bool control) {
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return static_cast<char>(vk - 'A' + 1);
    return static_cast<char>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  if (control) {
    switch (vk) {
      case VK_RETURN: return '\n';
      case VK_BACK: return 0x7F;
      case VK_ESCAPE: return 0x1B;
      case VK_OEM_4: return 0x1B;
      case VK_OEM_5: return 0x1C;
      case VK_OEM_6: return 0x1D;
      default: return 0;
    }
  }
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char>('0' + (vk - VK_NUMPAD0));
  struct Oem {
    UINT vk;
    char plain, shifted;
  };
  static constexpr Oem kOem[] = {
      {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},  {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
      {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
      {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},    {VK_SPACE, ' ', ' '},
      {VK_RETURN, '\r', '\r'},  {VK_BACK, '\b', '\b'},    {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 0x1B, 0x1B},
      {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'},
  };
  for (const Oem& o : kOem)
    if (o.vk == vk) return shift ? o.shifted : o.plain;
  return 0;
}

}  // namespace

}  // namespace suite::user

using namespace suite::user;

extern "C" {

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  const UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP;
  const bool alt = m == WM_SYSKEYDOWN;
  const bool control = Down(VK_CONTROL) && !Down(VK_MENU);
  const char c = CharacterOf(static_cast<UINT>(msg->wParam), Down(VK_SHIFT), (GetKeyState(VK_CAPITAL) & 1) != 0, control);
  if (c == 0) return TRUE;
  // The character comes next, before anything queued after the key.
  Guard lock(suite::kernel::Lock());
  PostLocked(QueueLocked(suite::kernel::CurrentThread()), msg->hwnd, alt ? WM_SYSCHAR : WM_CHAR,
             static_cast<BYTE>(c), msg->lParam, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE, true);
  return TRUE;
}

}  // extern "C"
