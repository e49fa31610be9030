// The driver tests' fixture.
#include "test_fixture.h"

namespace nemora::testing {

void DriverTest::Start(uint8_t maxConnections) {
  stack.SetMaxConnections(maxConnections);
  dwTraceMask = kTraceInfo | kTraceData;
  ASSERT_EQ(host.StartDriver(DriverEntry), STATUS_SUCCESS);
  ASSERT_EQ(host.Initialize(), NDIS_STATUS_SUCCESS);
  suite::clock::RunUntilIdle();
}

void DriverTest::TearDown() { host.Halt(); }

std::vector<PppPacket> DriverTest::OpenLink(uint16_t port, const kestrin_emu::Address& peer) {
  stack.ConnectPeer(port, peer);
  Tick();
  stack.SetModem(port, true);
  Tick();
  return Read(port);
}

void DriverTest::SendCp(uint16_t port, uint16_t protocol, uint8_t code, uint8_t id, const Bytes& body,
                        uint32_t accm) {
  stack.Deliver(port, kestrin_emu::PppFrame(protocol, kestrin_emu::CpPacket(code, id, body), accm));
  Tick();
}

std::vector<PppPacket> DriverTest::Read(uint16_t port) {
  auto& deframer = deframers[port];
  deframer.Feed(stack.TakeWritten(port));
  return deframer.Take();
}

void DriverTest::OpenLcp(uint16_t port) {
  PppConnectionBlock* block = FindBlockByPort(port);
  ASSERT_NE(block, nullptr);
  if (!block->dataReady) OpenLink(port);
  ASSERT_TRUE(block->lcp);
  const uint8_t* request = block->lcp->lastRequest;
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, request[3], Bytes(request + 6, request + 2 + Get16(request + 4)));
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, kestrin_emu::Cat({Mru(1500), Accm(0)}));
  ASSERT_EQ(block->state, PPP_OPEN);
}

Bytes Mru(uint16_t mru) {
  const uint8_t v[2] = {static_cast<uint8_t>(mru >> 8), static_cast<uint8_t>(mru)};
  return kestrin_emu::CpOption(LCP_OPT_MRU, v);
}

Bytes Accm(uint32_t accm) {
  const uint8_t v[4] = {static_cast<uint8_t>(accm >> 24), static_cast<uint8_t>(accm >> 16),
                        static_cast<uint8_t>(accm >> 8), static_cast<uint8_t>(accm)};
  return kestrin_emu::CpOption(LCP_OPT_ACCM, v);
}

Bytes Ip(uint8_t type, std::array<uint8_t, 4> address) { return kestrin_emu::CpOption(type, address); }

}  // namespace nemora::testing
