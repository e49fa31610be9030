// A DHCP server's answer as the driver reads it: the option walk on its
// own (with and without the magic cookie), and whole IP/UDP/BOOTP frames
// through the frame checks that come before any client state.
#include "fuzz_support.h"
#include "nemora.h"

using namespace nemora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DhcpAnswer answer{};
  (void)dhcp_process_options(&answer, data, size);
  // No exchange runs: every frame stops at the checks of its header and
  // transaction identifier.
  dhcp_process_frame(data, size);
  return 0;
}
