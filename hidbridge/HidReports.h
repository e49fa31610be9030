// The packets two copies of the program exchange, byte for byte: input
// reports on the interrupt channel, control messages on the control
// channel.  Every packet starts with a HIDP DATA header.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <variant>

#include "BtIfClasses.h"

namespace hidreport {

// HIDP header: DATA in the high nibble, the report type in the low bits.
constexpr BYTE kDataInput = 0xA1;
constexpr BYTE kDataOutput = 0xA2;
constexpr BYTE kHeaderMask = 0xF0;
constexpr BYTE kHeaderData = 0xA0;
constexpr BYTE kTypeMask = 0x03;
constexpr BYTE kTypeInput = 1;
constexpr BYTE kTypeOutput = 2;

// Report identifiers.
constexpr BYTE kKeyboardReport = 1;
constexpr BYTE kMouseReport = 2;
constexpr BYTE kControlReport = 6;

constexpr int kKeyboardLength = 10;
constexpr int kMouseLength = 5;
constexpr int kControlLength = 5;

// Six key places; all six 0x01 when a seventh key is held (roll-over).
constexpr int kKeyPlaces = 6;
constexpr BYTE kRollOver = 0x01;

// Mouse buttons.
constexpr BYTE kLeftButton = 0x01;
constexpr BYTE kRightButton = 0x02;
constexpr int kMaxMove = 127;

// Position codes of a switch: where control leaves the sender's screen.
constexpr BYTE kEdgeLeft = 1;
constexpr BYTE kEdgeRight = 2;
constexpr BYTE kEdgeTop = 3;
constexpr BYTE kCentre = 4;

using ControlPacket = std::array<BYTE, kControlLength>;
using MousePacket = std::array<BYTE, kMouseLength>;
using KeyboardPacket = std::array<BYTE, kKeyboardLength>;

// A1 01, then the modifier byte, the reserved byte and six key places.
KeyboardPacket Keyboard(const BYTE state[8]);
// A1 01 and eight zero bytes: nothing held.
KeyboardPacket KeyboardRelease();
// A1 02 bb dx dy; the moves are limited to -127..127.
MousePacket Mouse(BYTE buttons, int dx, int dy);
// A2 06 06 pp 00 (control) and A1 06 06 pp 00 (interrupt).
ControlPacket SwitchOutput(BYTE position);
ControlPacket SwitchInput(BYTE position);
// A2 06 05 04 00.
ControlPacket Release();
// A2 06 07 00 00.
ControlPacket Probe();

// What a received packet says, once its bytes have been checked: a packet
// that is not one of the program's reports, or shorter than its report
// needs, says nothing.  Usages and positions are passed on as sent; the
// receiver looks them up within its own tables.
struct KeyboardReport {
  BYTE modifiers = 0;
  std::array<BYTE, kKeyPlaces> keys{};
  bool RollOver() const { return keys[0] == kRollOver; }
};
struct MouseReport {
  BYTE buttons = 0;  // kLeftButton, kRightButton; other bits as sent
  int dx = 0, dy = 0;  // -128..127
};
struct SwitchReport {
  BYTE position = 0;
};
using InputReport = std::variant<KeyboardReport, MouseReport, SwitchReport>;
// An input report of the interrupt channel (A1 01/02/06 ...).
std::optional<InputReport> ParseInput(std::span<const BYTE> packet);

// A control message of the control channel: A2 06, the command, the
// position code (the fifth byte is not needed).
struct ControlMessage {
  BYTE command = 0;  // HID_CMD_ values, or another as sent
  BYTE position = 0;
};
std::optional<ControlMessage> ParseControl(std::span<const BYTE> packet);

// Writes one packet; a report lost on the link is not repeated, so the
// result is not looked at.
template <std::size_t N>
void Send(CL2CapConn* channel, const std::array<BYTE, N>& packet) {
  if (!channel) return;
  UINT16 written = 0;
  std::array<BYTE, N> copy = packet;
  channel->Write(copy.data(), static_cast<UINT16>(N), &written);
}

}  // namespace hidreport

// Command byte of report 6.
constexpr BYTE HID_CMD_RELEASE = 5;
constexpr BYTE HID_CMD_SWITCH = 6;
constexpr BYTE HID_CMD_PROBE = 7;
