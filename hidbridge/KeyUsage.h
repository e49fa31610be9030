// The table between HID keyboard usages and Windows virtual keys, shared
// by the sender (the capture window) and the receiver (the interrupt
// channel): index = usage 0x00..0x65, value = virtual key.
#pragma once

#include <array>

#include "windows.h"

namespace keyusage {

constexpr int kUsageCount = 102;
// What a virtual key outside the table looks up to.
constexpr BYTE kNoUsage = kUsageCount;
// Usages 0..3 stand for no key (no event, error roll-over, POST fail,
// undefined error); the table holds them as themselves.
constexpr BYTE kLastNonKey = 3;

using Table = std::array<WORD, kUsageCount>;

// The table.  The punctuation usages hold the whole VkKeyScanA result of
// their character (shift state in the high byte), filled at first use.
const Table& Keys();

// The first usage whose table value equals `vk`; kNoUsage when none.
BYTE UsageOf(UINT vk);

// The virtual key of a usage below kUsageCount.
WORD KeyOf(BYTE usage);

}  // namespace keyusage
