// Ports made and removed as the device status changes, the request block,
// the rings and the order the timer drains them in.
#include <cstring>
#include <set>

#include "test_fixture.h"

namespace nemora::testing {
namespace {

class PortsTest : public DriverTest {};

int PortsOnBlocks() {
  int n = 0;
  for (const auto& b : pppConnectionArray) n += b.port != kNoPort;
  return n;
}

TEST_F(PortsTest, CreateRequestCarriesTheServiceByteForByte) {
  Start(1);
  const auto info = stack.Port(PortAt(0));
  const auto& r = info.request;
  const uint8_t uuid[16] = {0x00, 0x00, 0x11, 0x02, 0x00, 0x00, 0x10, 0x00,
                            0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};
  EXPECT_EQ(std::memcmp(r.serviceUuid, uuid, 16), 0);
  EXPECT_STREQ(r.serviceName, "Network Access");
  EXPECT_EQ(Bytes(r.serviceName + 15, r.serviceName + 41), Bytes(26, 0));
  EXPECT_EQ(r.requestByte, 0);
  EXPECT_EQ(r.serverMode, 1);
  EXPECT_EQ(+r.maxFrameSize, 660);  // a copy: the packed field is unaligned
  EXPECT_EQ(Bytes(r.peer, r.peer + 6), Bytes(6, 0xFF));
  EXPECT_EQ(+r.mgmtCallback, reinterpret_cast<uintptr_t>(&BTPortMgmtCallback));
  EXPECT_EQ(info.eventMask, 0x24814u);
  EXPECT_EQ(info.events, &PPPEventProc);
  EXPECT_EQ(info.data, &PPPDataProc);
}

TEST_F(PortsTest, PortsFollowTheMaximumThrough0_3_1_12_0) {
  Start(0);
  EXPECT_TRUE(stack.Ports().empty());
  std::vector<uint8_t> status;
  host.Query(OID_GEN_MEDIA_CONNECT_STATUS, status, 4);
  EXPECT_EQ(status[0], NdisMediaStateDisconnected);

  stack.SetMaxConnections(3);
  Tick();
  ASSERT_EQ(stack.Ports().size(), 3u);
  EXPECT_EQ(host.Statuses().back(), NDIS_STATUS_MEDIA_CONNECT);
  host.Query(OID_GEN_MEDIA_CONNECT_STATUS, status, 4);
  EXPECT_EQ(status[0], NdisMediaStateConnected);

  // Peers on the second and third ports; lowering to 1 removes only the idle first.
  const uint16_t p1 = PortAt(1), p2 = PortAt(2);
  OpenLink(p1);
  OpenLink(p2, {1, 2, 3, 4, 5, 6});
  stack.SetMaxConnections(1);
  Tick();
  EXPECT_EQ(stack.Ports(), (std::vector<uint16_t>{p1, p2}));
  EXPECT_EQ(Block(0).port, kNoPort);
  // One of them goes: its port goes too, two ports being more than 1.
  stack.DisconnectPeer(p1);
  Tick();
  EXPECT_EQ(stack.Ports(), (std::vector<uint16_t>{p2}));
  EXPECT_EQ(Block(1).state, PPP_INIT);
  EXPECT_EQ(Block(1).lcp, nullptr);
  // The other goes too: one port is what the maximum allows, so it stays.
  stack.DisconnectPeer(p2);
  Tick();
  EXPECT_EQ(stack.Ports(), (std::vector<uint16_t>{p2}));

  stack.SetMaxConnections(12);
  Tick();
  EXPECT_EQ(stack.Ports().size(), 8u);
  EXPECT_EQ(static_cast<NemoraAdapter*>(host.AdapterContext())->ServiceParams.maxConnections, 8);
  EXPECT_EQ(PortsOnBlocks(), 8);
  EXPECT_EQ(Block(2).port, p2);  // blocks never move

  stack.SetMaxConnections(0);
  Tick();
  EXPECT_TRUE(stack.Ports().empty());
  EXPECT_EQ(PortsOnBlocks(), 0);
  EXPECT_EQ(Block(2).lcp, nullptr);
  EXPECT_EQ(host.Statuses().back(), NDIS_STATUS_MEDIA_DISCONNECT);
  host.Query(OID_GEN_MEDIA_CONNECT_STATUS, status, 4);
  EXPECT_EQ(status[0], NdisMediaStateDisconnected);
  EXPECT_TRUE(traces.Contains("Device down/Service stopped"));
}

TEST_F(PortsTest, AFailedCreateLeavesTheBlockFree) {
  Start(0);
  stack.FailRequest(kestrin::kCreateServerPort);
  stack.SetMaxConnections(2);
  Tick();
  // The walk goes on with the next blocks until two ports are made.
  EXPECT_EQ(stack.Ports().size(), 2u);
  EXPECT_EQ(Block(0).port, kNoPort);
  EXPECT_NE(Block(1).port, kNoPort);
  EXPECT_NE(Block(2).port, kNoPort);
  EXPECT_TRUE(traces.Contains("An RFCOMM server conn creation failed"));
}

TEST_F(PortsTest, DataBeforeDtrIsDropped) {
  Start(1);
  const uint16_t port = PortAt(0);
  stack.ConnectPeer(port, kPeerA);
  Tick();
  stack.Deliver(port, kestrin_emu::PppFrame(kProtoLcp, kestrin_emu::CpPacket(1, 1, Mru(1500))));
  Tick();
  EXPECT_TRUE(stack.TakeWritten(port).empty());
  EXPECT_EQ(Block(0).state, PPP_STARTING);
}

TEST_F(PortsTest, EventsAreHandledBeforeDataInATick) {
  Start(1);
  const uint16_t port = PortAt(0);
  stack.ConnectPeer(port, kPeerA);
  Tick();
  // Data first, then DTR on, within one tick: the link is up when the data is read.
  stack.Deliver(port, kestrin_emu::PppFrame(kProtoLcp, kestrin_emu::CpPacket(1, 1, Mru(1500))));
  stack.SetModem(port, true);
  Tick();
  auto out = Read(port);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_REQUEST);
  EXPECT_EQ(out[1].code(), CP_CONFIG_ACK);
}

TEST_F(PortsTest, RingsRefuseWhenFullOrTooLarge) {
  Start(1);
  auto* adapter = static_cast<NemoraAdapter*>(host.AdapterContext());
  const uint8_t byte = 0;
  // No tick runs between these calls: the test thread holds the clock.
  for (int i = 0; i < kDataSlots; ++i) ASSERT_EQ(NemoraSubmitData(adapter, 1, &byte, 1), kOk);
  EXPECT_EQ(NemoraSubmitData(adapter, 1, &byte, 1), kRingFull);
  const uint32_t dropsBefore = stats[kStatStackDataDrops];
  EXPECT_EQ(PPPDataProc(1, const_cast<uint8_t*>(&byte), 1), 0u);  // the stack hears 0 regardless
  EXPECT_EQ(stats[kStatStackDataDrops], dropsBefore + 1);           // but the loss is counted
  std::vector<uint8_t> big(kDataSlotBytes + 1);
  Tick();
  EXPECT_EQ(NemoraSubmitData(adapter, 1, big.data(), static_cast<uint16_t>(big.size())), kChunkTooLong);
  EXPECT_EQ(NemoraSubmitData(adapter, 1, big.data(), kDataSlotBytes), kOk);
  for (int i = 0; i < kEventSlots; ++i) ASSERT_EQ(NemoraSubmitEvent(adapter, 9, kEventPort, &byte, 1), kOk);
  EXPECT_EQ(NemoraSubmitEvent(adapter, 9, kEventPort, &byte, 1), kRingFull);
  Tick();
  EXPECT_EQ(adapter->EventRing.count, 0);
  EXPECT_EQ(adapter->DataRing.count, 0);
  EXPECT_EQ(NemoraSubmitEvent(adapter, 9, kEventPort, big.data(), kEventSlotBytes + 1), kChunkTooLong);
}

TEST_F(PortsTest, EightPeersAtOnce) {
  Start(8);
  kestrin_emu::DhcpServer server(host);
  std::vector<std::unique_ptr<kestrin_emu::ScriptedPeer>> peers;
  for (int i = 0; i < 8; ++i) {
    peers.push_back(std::make_unique<kestrin_emu::ScriptedPeer>(
        stack, PortAt(i), kestrin_emu::Address{0x00, 0x22, 0x44, 0x66, 0x88, static_cast<uint8_t>(i)}));
    peers.back()->Dial();
  }
  ASSERT_TRUE(suite::clock::RunUntil(
      [&] {
        bool all = true;
        for (auto& p : peers) {
          p->Pump();
          all = all && p->IpcpOpen();
        }
        return all;
      },
      8 * 60000));
  std::set<std::array<uint8_t, 4>> addresses;
  for (auto& p : peers) addresses.insert(p->Address4());
  EXPECT_EQ(addresses.size(), 8u);
  EXPECT_EQ(server.Leases().size(), 8u);
  for (auto& p : peers) EXPECT_TRUE(PPP_ip_connected(p->Address4().data()));
}

}  // namespace
}  // namespace nemora::testing
