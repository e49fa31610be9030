// IPCP with and without DHCP, and IP between the peer and the local stack.
#include <cstring>

#include "test_fixture.h"

namespace nemora::testing {
namespace {

using kestrin_emu::Cat;
using kestrin_emu::CpOption;
using kestrin_emu::DhcpServer;

constexpr std::array<uint8_t, 4> kZero{0, 0, 0, 0};

class IpcpTest : public DriverTest {
 protected:
  void SetUp() override {
    Start(1);
    port = PortAt(0);
    OpenLcp(port);
    auto out = Read(port);
    ASSERT_FALSE(out.empty());
    ourRequest = out.back();
    ASSERT_EQ(ourRequest.protocol, kProtoIpcp);
    host.TakeFrames();
  }
  void AckOurRequest() { SendCp(port, kProtoIpcp, CP_CONFIG_ACK, ourRequest.id(), {}, 0); }
  void Request(uint8_t id, const Bytes& options) { SendCp(port, kProtoIpcp, CP_CONFIG_REQUEST, id, options, 0); }
  IpcpContext& ipcp() { return *Block(0).ipcp; }

  uint16_t port = 0;
  PppPacket ourRequest;
};

TEST_F(IpcpTest, AddressZeroWaitsForTheLeaseThenNaksWithAddressAndDns) {
  DhcpServer server(host);
  server.SetSilent(true);
  AckOurRequest();
  Request(1, Cat({Ip(IPCP_OPT_IP_ADDRESS, kZero), Ip(IPCP_OPT_PRIMARY_DNS, kZero)}));
  EXPECT_TRUE(Read(port).empty());  // nothing while DHCP runs
  EXPECT_EQ(ipcp().dhcpStatus, kDhcpRunning);
  EXPECT_EQ(server.Received(1), 1);
  Request(2, Cat({Ip(IPCP_OPT_IP_ADDRESS, kZero), Ip(IPCP_OPT_PRIMARY_DNS, kZero)}));
  EXPECT_TRUE(Read(port).empty());
  EXPECT_EQ(server.Received(1), 1);  // one exchange, not one per request

  server.SetSilent(false);
  Tick(3000);  // the retry at 30 s is answered
  EXPECT_EQ(ipcp().dhcpStatus, kDhcpObtained);
  const std::array<uint8_t, 4> leased{192, 168, 50, 100}, dns{192, 168, 50, 53};
  EXPECT_EQ(std::memcmp(ipcp().peerIp, leased.data(), 4), 0);
  EXPECT_TRUE(Read(port).empty());  // the peer hears of it on its next request

  Request(3, Cat({Ip(IPCP_OPT_IP_ADDRESS, kZero), Ip(IPCP_OPT_PRIMARY_DNS, kZero)}));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_NAK);
  EXPECT_EQ(out[0].id(), 3);
  EXPECT_EQ(out[0].body(), Cat({Ip(IPCP_OPT_IP_ADDRESS, leased), Ip(IPCP_OPT_PRIMARY_DNS, dns)}));

  Request(4, Cat({Ip(IPCP_OPT_IP_ADDRESS, leased), Ip(IPCP_OPT_PRIMARY_DNS, dns)}));
  out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_ACK);
  EXPECT_EQ(ipcp().state, IPCP_OPEN);
}

TEST_F(IpcpTest, FixedAddressIsAcknowledgedWithoutDhcp) {
  DhcpServer server(host);
  const std::array<uint8_t, 4> fixed{10, 1, 2, 3};
  Request(1, Ip(IPCP_OPT_IP_ADDRESS, fixed));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_ACK);
  EXPECT_EQ(ipcp().state, IPCP_CONFIG_ACK_SENT);
  AckOurRequest();
  EXPECT_EQ(ipcp().state, IPCP_OPEN);
  EXPECT_EQ(server.Received(1), 0);
  EXPECT_TRUE(PPP_ip_connected(fixed.data()));
}

TEST_F(IpcpTest, AnAnswerToAnotherRequestChangesNothing) {
  for (uint8_t code : {CP_CONFIG_ACK, CP_CONFIG_NAK, CP_CONFIG_REJECT})
    SendCp(port, kProtoIpcp, code, static_cast<uint8_t>(ourRequest.id() + 1), {}, 0);
  EXPECT_TRUE(Read(port).empty());
  EXPECT_EQ(ipcp().state, IPCP_CONFIG_REQ_SENT);
  AckOurRequest();
  EXPECT_EQ(ipcp().state, IPCP_CONFIG_ACK_RCVD);
}

TEST_F(IpcpTest, CompressionProtocolIsRejected) {
  const uint8_t vj[4] = {0x00, 0x2D, 0x0F, 0x01};
  Request(1, Cat({CpOption(IPCP_OPT_VJ, vj), Ip(IPCP_OPT_IP_ADDRESS, {10, 0, 0, 9})}));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_REJECT);
  EXPECT_EQ(out[0].body(), CpOption(IPCP_OPT_VJ, vj));
}

TEST_F(IpcpTest, IpcpManyShortOptionsAreRejectedWithinTheReply) {
  // 120 IP-Address options of two bytes each: once they were each answered
  // with a six-byte Nak, written past the end of the reply.
  DhcpServer server(host);
  Bytes options;
  for (int i = 0; i < 120; ++i) options.insert(options.end(), {IPCP_OPT_IP_ADDRESS, 2});
  Request(1, options);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_REJECT);
  EXPECT_EQ(out[0].body(), options);
  EXPECT_EQ(server.Received(1), 0);
  EXPECT_EQ(ipcp().dhcpStatus, kDhcpNotStarted);
}

TEST_F(IpcpTest, DhcpFailureAcknowledgesAddressZero) {
  DhcpServer server(host);
  server.SetSilent(true);
  Request(1, Ip(IPCP_OPT_IP_ADDRESS, kZero));
  Tick(3500);
  EXPECT_EQ(ipcp().dhcpStatus, kDhcpFailed);
  Request(2, Ip(IPCP_OPT_IP_ADDRESS, kZero));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_ACK);
}

class IpForwardingTest : public IpcpTest {
 protected:
  void SetUp() override {
    IpcpTest::SetUp();
    Request(1, Ip(IPCP_OPT_IP_ADDRESS, peerIp));
    AckOurRequest();
    ASSERT_EQ(ipcp().state, IPCP_OPEN);
    Read(port);
    host.TakeFrames();
  }
  Bytes LanFrame(size_t ipLength, uint16_t udpSource = 1234) {
    Bytes f(14 + ipLength, 0);
    std::memcpy(f.data(), kPeerMac.data(), 6);
    f[12] = 0x08;
    f[13] = 0x00;
    f[14] = 0x45;
    Put16(f.data() + 16, static_cast<uint16_t>(ipLength));
    f[23] = kIpProtoUdp;
    std::memcpy(f.data() + 26, lanIp.data(), 4);
    std::memcpy(f.data() + 30, peerIp.data(), 4);
    Put16(f.data() + 34, udpSource);
    for (size_t i = 42; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i);
    return f;
  }
  const std::array<uint8_t, 4> peerIp{10, 1, 2, 3};
  const std::array<uint8_t, 4> lanIp{10, 1, 2, 1};
};

TEST_F(IpForwardingTest, ShortPacketFromThePeerIsIndicatedWith50Bytes) {
  Bytes ip(20, 0);
  ip[0] = 0x45;
  ip[3] = 20;
  ip[19] = 0x77;
  Bytes padded = ip;
  padded.resize(30, 0xEE);  // what follows the IP length is not passed on
  stack.Deliver(port, kestrin_emu::PppFrame(kProtoIp, padded, 0));
  Tick();
  auto frames = host.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  const Bytes header(frames[0].header);
  const uint8_t* mac = static_cast<NemoraAdapter*>(host.AdapterContext())->currentMac;
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 6), Bytes(mac, mac + 6));
  EXPECT_EQ(Bytes(header.begin() + 6, header.begin() + 12), Bytes(kPeerMac.begin(), kPeerMac.end()));
  EXPECT_EQ(Get16(header.data() + 12), kEtherTypeIp);
  EXPECT_EQ(frames[0].lookahead.size(), 50u);
  EXPECT_EQ(frames[0].packetSize, 50u);
  EXPECT_EQ(Bytes(frames[0].lookahead.begin(), frames[0].lookahead.begin() + 20), ip);
  EXPECT_EQ(Bytes(frames[0].lookahead.begin() + 20, frames[0].lookahead.end()), Bytes(30, 0));
  EXPECT_EQ(host.ReceiveCompletes(), 1);
}

TEST_F(IpForwardingTest, LanFrameIsFramedForThePeerWithItsAccm) {
  Bytes frame = LanFrame(40);
  frame[50] = 0x11;  // XON: left alone with the peer's map of 0
  frame[51] = 0x7E;
  frame.resize(frame.size() + 6, 0);  // Ethernet padding is not forwarded
  host.Send(frame);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].protocol, kProtoIp);
  EXPECT_EQ(out[0].data, Bytes(frame.begin() + 14, frame.begin() + 54));
  const auto& raw = deframers[port].RawFrames().back();
  EXPECT_EQ(raw.size(), 2u + 40u + 2u);
  EXPECT_EQ(stats[kStatFrames], 1u);
}

TEST_F(IpForwardingTest, WhatIsNotForThePeerIsDropped) {
  struct Case {
    const char* what;
    Bytes frame;
    const char* trace;
  } cases[] = {
      {"server's DHCP answer", LanFrame(300, kBootpServerPort), "PPPIpSend: DHCP packet"},
      {"too large", LanFrame(1601), "IP packet discarded due to large size, size = 1601"},
      {"other address", [&] {
         Bytes f = LanFrame(40);
         f[33] = 99;
         return f;
       }(), "IP packet discarded due to no ppp connection"},
  };
  for (const auto& c : cases) {
    host.Send(c.frame);
    EXPECT_TRUE(Read(port).empty()) << c.what;
    EXPECT_TRUE(traces.Contains(c.trace)) << c.what;
  }
}

TEST_F(IpForwardingTest, ArpForThePeerIsAnswered) {
  Bytes arp(60, 0);
  std::memset(arp.data(), 0xFF, 6);
  const uint8_t lanMac[6] = {0x02, 0, 0, 0, 0, 1};
  std::memcpy(arp.data() + 6, lanMac, 6);
  arp[12] = 0x08;
  arp[13] = 0x06;
  Put16(arp.data() + 14, 1);
  Put16(arp.data() + 16, 0x0800);
  arp[18] = 6;
  arp[19] = 4;
  Put16(arp.data() + 20, 1);
  std::memcpy(arp.data() + 22, lanMac, 6);
  std::memcpy(arp.data() + 28, lanIp.data(), 4);
  std::memcpy(arp.data() + 38, peerIp.data(), 4);
  host.Send(arp);
  auto frames = host.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  const Bytes reply = frames[0].Bytes();
  ASSERT_EQ(reply.size(), 64u);
  const uint8_t* mac = static_cast<NemoraAdapter*>(host.AdapterContext())->currentMac;
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), Bytes(mac, mac + 6));
  EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 12), Bytes(kPeerMac.begin(), kPeerMac.end()));
  EXPECT_EQ(Get16(reply.data() + 20), 2);
  EXPECT_EQ(Bytes(reply.begin() + 22, reply.begin() + 28), Bytes(kPeerMac.begin(), kPeerMac.end()));
  EXPECT_EQ(Bytes(reply.begin() + 28, reply.begin() + 32), Bytes(peerIp.begin(), peerIp.end()));
  EXPECT_EQ(Bytes(reply.begin() + 32, reply.begin() + 38), Bytes(mac, mac + 6));
  EXPECT_EQ(Bytes(reply.begin() + 38, reply.begin() + 42), Bytes(lanIp.begin(), lanIp.end()));
  EXPECT_EQ(stats[kStatArpReplies], 1u);
  EXPECT_TRUE(traces.Contains("NemoraSend: ARP replied from IP: 10.1.2.3"));

  // The three drop rules.
  std::memcpy(arp.data() + 38, lanIp.data(), 4);  // gratuitous
  host.Send(arp);
  EXPECT_EQ(stats[kStatSelfArps], 1u);
  arp[41] = 200;  // nobody's
  host.Send(arp);
  EXPECT_TRUE(traces.Contains("ARP discarded due to not connected IP address"));
  std::memcpy(arp.data() + 38, peerIp.data(), 4);
  host.Serialized([&] { dhcp[0].state = DHCP_SELECTING; });  // this link looks for a lease
  host.Send(arp);
  EXPECT_TRUE(traces.Contains("ARP discarded due to DHCP is in process"));
  EXPECT_TRUE(host.TakeFrames().empty());
  host.Serialized([&] { dhcp[0].state = DHCP_RENEWING; });  // it still holds its address
  host.Send(arp);
  EXPECT_EQ(host.TakeFrames().size(), 1u);
  host.Serialized([&] { dhcp[0].state = DHCP_IDLE; });
  EXPECT_EQ(stats[kStatArps], 4u);
}

TEST_F(IpForwardingTest, IgmpIsDroppedAndLongFramesAreCut) {
  Bytes igmp = LanFrame(40);
  igmp[23] = kIpProtoIgmp;
  host.Send(igmp);
  EXPECT_EQ(stats[kStatIgmpDrops], 1u);
  EXPECT_TRUE(Read(port).empty());
  Bytes jumbo = LanFrame(1500);
  jumbo.resize(2000, 0xAB);
  host.Send(jumbo, {100, 700});
  EXPECT_EQ(stats[kStatBytes], 54u + 1514u);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data.size(), 1500u);
  // 1600 bytes are still allowed; the frame holds only 1500 of them.
  host.Send(LanFrame(1600));
  out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data.size(), 1500u);
}

TEST_F(IpForwardingTest, OnlyUdpFromTheServerPortGoesToTheDhcpClient) {
  Bytes tcp = LanFrame(40, kBootpServerPort);
  tcp[23] = 6;
  host.Send(tcp);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, Bytes(tcp.begin() + 14, tcp.end()));
}

}  // namespace
}  // namespace nemora::testing
