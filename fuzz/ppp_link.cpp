// A LAN access link end to end, without its timers: bytes from the peer
// (the deframer, LCP and IPCP with their option walks, IP packets to the
// local stack) and Ethernet frames from the local stack (ARP, IP to the
// peer, the DHCP server's answers).  The input is records of a kind byte
// (even: from the peer; odd: from the stack), a two-byte length and the
// bytes.
#include "fuzz_support.h"
#include "nemora_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NemoraLink& link = fuzz::NemoraLink::Get();
  link.Reset();
  fuzz::Input in(data, size);
  for (int records = 0; records < 32 && !in.Empty(); ++records) {
    const bool fromStack = in.Byte() & 1;
    const auto bytes = in.LongPiece();
    if (fromStack)
      link.FromStack(bytes);
    else
      link.FromPeer(bytes);
  }
  (void)link.TakeWritten();
  link.DropIndicated();
  return 0;
}
