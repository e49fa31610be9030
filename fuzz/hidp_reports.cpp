// The HID bridge's reading of what a peer sends on its two channels: input
// reports on the interrupt channel (keyboard, mouse, switch) and control
// messages on the control channel.  The first byte picks the channel.
#include <variant>

#include "HidReports.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const bool control = in.Byte() & 1;
  const auto packet = in.Rest();
  if (control) {
    (void)hidreport::ParseControl(packet);
    return 0;
  }
  const auto report = hidreport::ParseInput(packet);
  if (!report) return 0;
  // A report is only read from a packet that holds the whole of it.
  if (std::holds_alternative<hidreport::KeyboardReport>(*report)) {
    FUZZ_CHECK(packet.size() >= size_t(hidreport::kKeyboardLength));
  } else if (const auto* mouse = std::get_if<hidreport::MouseReport>(&*report)) {
    FUZZ_CHECK(packet.size() >= size_t(hidreport::kMouseLength));
    FUZZ_CHECK(mouse->dx >= -128 && mouse->dx <= 127 && mouse->dy >= -128 && mouse->dy <= 127);
  }
  return 0;
}
