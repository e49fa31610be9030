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

}  // namespace hidreport
