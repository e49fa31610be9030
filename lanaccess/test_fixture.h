// The driver on the in-memory NDIS wrapper and the emulated stack, for the
// driver's tests: bring-up, ticks of the 10 ms timer, links opened by a
// hand-driven peer, and what the driver wrote to a port, deframed.
#pragma once

#include <gtest/gtest.h>

#include <kestrin_emu/dhcp_server.h>
#include <kestrin_emu/emulator.h>
#include <kestrin_emu/ppp_peer.h>
#include <suite/clock.h>
#include <suite/ndis_host.h>
#include <suite/trace.h>

#include "nemora.h"

namespace nemora::testing {

using kestrin_emu::Bytes;
using kestrin_emu::PppPacket;

inline const kestrin_emu::Address kPeerA{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

class DriverTest : public ::testing::Test {
 protected:
  // Driver entry and initialise with `maxConnections` already up.
  void Start(uint8_t maxConnections = 1);
  void TearDown() override;

  // Lets `n` adapter timer ticks pass.
  void Tick(int n = 1) { suite::clock::AdvanceBy(10u * n); }

  uint16_t PortAt(size_t i) const { return stack.Ports().at(i); }
  // Peer connects and raises DTR/DSR; the driver's first request is read.
  std::vector<PppPacket> OpenLink(uint16_t port, const kestrin_emu::Address& peer = kPeerA);
  // Sends one control packet (code, id, body) from the peer.
  void SendCp(uint16_t port, uint16_t protocol, uint8_t code, uint8_t id, const Bytes& body,
              uint32_t accm = 0xFFFFFFFF);
  // The packets the driver wrote on `port` since the last call.
  std::vector<PppPacket> Read(uint16_t port);
  // Opens LCP with a peer asking for MRU 1500 and ACCM 0.
  void OpenLcp(uint16_t port);

  PppConnectionBlock& Block(int i) { return pppConnectionArray[i]; }

  kestrin_emu::Emulator stack;
  suite::ndis::MiniportHost host;
  suite::trace::Capture traces{"nemora"};
  std::map<uint16_t, kestrin_emu::PppDeframer> deframers;
};

// Option helpers.
Bytes Mru(uint16_t mru);
Bytes Accm(uint32_t accm);
Bytes Ip(uint8_t type, std::array<uint8_t, 4> address);

}  // namespace nemora::testing
