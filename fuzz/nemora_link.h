// One LAN access link for the fuzz targets and their seeds: the driver on
// the in-memory NDIS wrapper and the emulated stack, brought up once, with
// one peer connected.  Each input starts from the same point: the link
// taken down and up again, so the driver's first configure request has just
// gone out, and nothing of the last input is left queued.
#pragma once
#include <kestrin_emu/emulator.h>
#include <suite/ndis_host.h>

#include <span>
#include <vector>

#include "nemora.h"

namespace fuzz {

class NemoraLink {
 public:
  static NemoraLink& Get();
  // Back to a link whose LCP request was just sent.
  void Reset();
  // Bytes from the peer, as the port delivers them.
  void FromPeer(std::span<const uint8_t> bytes);
  // One Ethernet frame from the local protocol stack.
  void FromStack(std::span<const uint8_t> frame);
  // What the driver wrote to the peer, and indicated to the stack.
  std::vector<uint8_t> TakeWritten();
  void DropIndicated();
  nemora::PppConnectionBlock& Block() { return *nemora::FindBlockByPort(port_); }

 private:
  NemoraLink();
  kestrin_emu::Emulator stack_;
  suite::ndis::MiniportHost host_;
  uint16_t port_ = 0;
};

}  // namespace fuzz
