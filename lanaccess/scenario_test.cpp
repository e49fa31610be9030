// Whole dial-ins: a scripted peer negotiates, gets a leased address and
// exchanges IP with the LAN, and hangs up.
#include <cstring>

#include "test_fixture.h"

namespace nemora::testing {
namespace {

using kestrin_emu::DhcpServer;
using kestrin_emu::ScriptedPeer;

// An ICMP echo request or reply between two addresses.
Bytes Icmp(uint8_t type, std::array<uint8_t, 4> from, std::array<uint8_t, 4> to) {
  Bytes ip(20 + 12, 0);
  ip[0] = 0x45;
  ip[3] = static_cast<uint8_t>(ip.size());
  ip[8] = 64;
  ip[9] = 1;
  std::memcpy(ip.data() + 12, from.data(), 4);
  std::memcpy(ip.data() + 16, to.data(), 4);
  Put16(ip.data() + 10, kestrin_emu::InternetChecksum(ip.data(), 20));
  ip[20] = type;
  std::memcpy(ip.data() + 24, "\x00\x01\x00\x01ping", 8);
  Put16(ip.data() + 22, kestrin_emu::InternetChecksum(ip.data() + 20, 12));
  return ip;
}

class DialInTest : public DriverTest {
 protected:
  void SetUp() override {
    Start(1);
    server = std::make_unique<DhcpServer>(host);
    peer = std::make_unique<ScriptedPeer>(stack, PortAt(0), kPeerA);
  }
  void Connect() {
    peer->Dial();
    ASSERT_TRUE(suite::clock::RunUntil(
        [&] {
          peer->Pump();
          return peer->IpcpOpen();
        },
        60000));
  }
  std::unique_ptr<DhcpServer> server;
  std::unique_ptr<ScriptedPeer> peer;
};

TEST_F(DialInTest, PeerGetsTheLeaseAndAPingCrossesBothWays) {
  Connect();
  const std::array<uint8_t, 4> leased{192, 168, 50, 100}, dns{192, 168, 50, 53}, lan{192, 168, 50, 7};
  EXPECT_EQ(peer->Address4(), leased);
  EXPECT_EQ(peer->Dns(), dns);
  EXPECT_GE(peer->IpcpRequestsSent(), 2);  // the first went unanswered while DHCP ran
  host.TakeFrames();

  peer->SendIp(Icmp(8, leased, lan));
  Tick();
  auto frames = host.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Bytes(frames[0].lookahead.begin(), frames[0].lookahead.begin() + 32), Icmp(8, leased, lan));

  Bytes reply(14, 0);
  std::memcpy(reply.data(), kPeerMac.data(), 6);
  reply[12] = 0x08;
  const Bytes icmp = Icmp(0, lan, leased);
  reply.insert(reply.end(), icmp.begin(), icmp.end());
  host.Send(reply);
  peer->Pump();
  auto got = peer->TakeIpPackets();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], icmp);
}

TEST_F(DialInTest, HangupFreesTheLinkAndReleasesTheLease) {
  Connect();
  peer->Hangup();
  Tick(2);
  EXPECT_EQ(Block(0).state, PPP_INIT);
  EXPECT_FALSE(Block(0).dataReady);
  EXPECT_EQ(Block(0).lcp, nullptr);
  EXPECT_GE(server->Received(7), 1);
  EXPECT_TRUE(server->Leases().empty());
}

}  // namespace
}  // namespace nemora::testing
