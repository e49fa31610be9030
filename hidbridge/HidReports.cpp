// The packets two copies of the program exchange.
#include "HidReports.h"

#include <algorithm>
#include <cstring>

namespace hidreport {

namespace {
ControlPacket Control(BYTE header, BYTE command, BYTE position) { return {header, kControlReport, command, position, 0}; }
BYTE Move(int delta) { return static_cast<BYTE>(static_cast<signed char>(std::clamp(delta, -kMaxMove, kMaxMove))); }
}  // namespace

KeyboardPacket Keyboard(const BYTE state[8]) {
  KeyboardPacket packet{kDataInput, kKeyboardReport};
  std::memcpy(packet.data() + 2, state, 8);
  return packet;
}

KeyboardPacket KeyboardRelease() { return {kDataInput, kKeyboardReport}; }

MousePacket Mouse(BYTE buttons, int dx, int dy) { return {kDataInput, kMouseReport, buttons, Move(dx), Move(dy)}; }

ControlPacket SwitchOutput(BYTE position) { return Control(kDataOutput, HID_CMD_SWITCH, position); }
ControlPacket SwitchInput(BYTE position) { return Control(kDataInput, HID_CMD_SWITCH, position); }
ControlPacket Release() { return Control(kDataOutput, HID_CMD_RELEASE, kCentre); }
ControlPacket Probe() { return Control(kDataOutput, HID_CMD_PROBE, 0); }

namespace {
bool IsData(std::span<const BYTE> packet, BYTE type) {
  return packet.size() >= 2 && (packet[0] & kHeaderMask) == kHeaderData && (packet[0] & kTypeMask) == type;
}
// Report 6 is acted on once its position code (the fourth byte) is there.
constexpr size_t kControlNeeds = 4;
}  // namespace

std::optional<InputReport> ParseInput(std::span<const BYTE> packet) {
  if (!IsData(packet, kTypeInput)) return std::nullopt;
  switch (packet[1]) {
    case kKeyboardReport: {
      if (packet.size() < kKeyboardLength) return std::nullopt;
      KeyboardReport r;
      r.modifiers = packet[2];
      std::copy_n(packet.begin() + 4, kKeyPlaces, r.keys.begin());
      return r;
    }
    case kMouseReport:
      if (packet.size() < kMouseLength) return std::nullopt;
      return MouseReport{packet[2], static_cast<signed char>(packet[3]), static_cast<signed char>(packet[4])};
    case kControlReport:
      if (packet.size() < kControlNeeds) return std::nullopt;
      return SwitchReport{packet[3]};
    default:
      return std::nullopt;
  }
}

std::optional<ControlMessage> ParseControl(std::span<const BYTE> packet) {
  if (!IsData(packet, kTypeOutput) || packet[1] != kControlReport || packet.size() < kControlNeeds)
    return std::nullopt;
  return ControlMessage{packet[2], packet[3]};
}

}  // namespace hidreport
