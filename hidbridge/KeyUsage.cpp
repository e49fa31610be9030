// The usage-to-virtual-key table and its first-match lookup.
#include "KeyUsage.h"

namespace keyusage {

namespace {

constexpr BYTE kFirstLetter = 0x04;     // 'A'..'Z'
constexpr BYTE kFirstDigit = 0x1E;      // '1'..'9', then '0'
constexpr BYTE kFirstPunctuation = 0x2D;
constexpr BYTE kFirstFunction = 0x3A;   // F1..F12
constexpr BYTE kFirstNumpadDigit = 0x59;  // keypad 1..9
constexpr BYTE kNonUsBackslash = 0x64;

// Usages 0x2D..0x38, in order; the grave accent stands twice (0x32, the
// non-US hash key, and 0x35).
constexpr char kPunctuation[] = {'-', '=', '[', ']', '\\', '`', ';', '\'', '`', ',', '.', '/'};

Table Build() {
  Table t{};
  for (BYTE u = 0; u <= kLastNonKey; ++u) t[u] = u;
  for (int i = 0; i < 26; ++i) t[kFirstLetter + i] = static_cast<WORD>('A' + i);
  for (int i = 0; i < 9; ++i) t[kFirstDigit + i] = static_cast<WORD>('1' + i);
  t[0x27] = '0';
  t[0x28] = VK_RETURN;
  t[0x29] = VK_ESCAPE;
  t[0x2A] = VK_BACK;
  t[0x2B] = VK_TAB;
  t[0x2C] = VK_SPACE;
  for (int i = 0; i < static_cast<int>(sizeof kPunctuation); ++i)
    t[kFirstPunctuation + i] = static_cast<WORD>(VkKeyScanA(kPunctuation[i]));
  t[0x39] = VK_CAPITAL;
  for (int i = 0; i < 12; ++i) t[kFirstFunction + i] = static_cast<WORD>(VK_F1 + i);
  const WORD navigation[] = {VK_SNAPSHOT, VK_SCROLL, VK_PAUSE, VK_INSERT, VK_HOME,  VK_PRIOR, VK_DELETE,
                             VK_END,      VK_NEXT,   VK_RIGHT, VK_LEFT,   VK_DOWN,  VK_UP};
  for (int i = 0; i < 13; ++i) t[0x46 + i] = navigation[i];
  const WORD keypad[] = {VK_NUMLOCK, VK_DIVIDE, VK_MULTIPLY, VK_SUBTRACT, VK_ADD, VK_RETURN};
  for (int i = 0; i < 6; ++i) t[0x53 + i] = keypad[i];
  for (int i = 0; i < 9; ++i) t[kFirstNumpadDigit + i] = static_cast<WORD>(VK_NUMPAD1 + i);
  t[0x62] = VK_NUMPAD0;
  t[0x63] = VK_DECIMAL;
  t[kNonUsBackslash] = static_cast<WORD>(VkKeyScanA('\\'));
  t[0x65] = VK_APPS;
  return t;
}

}  // namespace

const Table& Keys() {
  static const Table table = Build();
  return table;
}

BYTE UsageOf(UINT vk) {
  const Table& t = Keys();
  for (int u = 0; u < kUsageCount; ++u)
    if (t[u] == vk) return static_cast<BYTE>(u);
  return kNoUsage;
}

WORD KeyOf(BYTE usage) { return usage < kUsageCount ? Keys()[usage] : 0; }

}  // namespace keyusage
