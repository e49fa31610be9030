// Malformed input on every receive path, each reached with a byte buffer
// and a bare connection block: no adapter, no stack, no clock.  Each is
// discarded, counted in its statistic and traced.
#include <cstring>

#include "cp_options.h"
#include "test_fixture.h"

namespace nemora::testing {
namespace {

using kestrin_emu::CpPacket;
using kestrin_emu::PppFrame;

class BareLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CurrentAdapter(), nullptr);
    dwTraceMask = kTraceInfo;
    std::memset(stats, 0, sizeof stats);
    std::memset(&link(), 0, sizeof link());
    link().port = kNoPort;
    ASSERT_TRUE(PPPInitDataOnOpen(&link(), 0));
    link().state = PPP_OPEN;
    link().ipcp->state = IPCP_OPEN;
    link().lcp->peerMru = 1500;
  }
  void TearDown() override {
    PPPCleanupOnDown(&link());
    EXPECT_EQ(suite::ndis::OutstandingAllocations(), 0u);
  }
  static PppConnectionBlock& link() { return pppConnectionArray[0]; }
  suite::trace::Capture traces{"nemora"};
};

Bytes Pkt(uint16_t protocol, const Bytes& body) {
  Bytes p(2 + body.size());
  Put16(p.data(), protocol);
  std::copy(body.begin(), body.end(), p.begin() + 2);
  return p;
}

// A DHCP answer of `n` bytes whose first byte is `versionAndLength`.
Bytes Dhcp(size_t n, uint8_t versionAndLength = 0x45) {
  Bytes d(n, 0);
  d[0] = versionAndLength;
  if (n > 28) d[28] = 2;
  return d;
}

TEST_F(BareLinkTest, EachMalformedInputIsDiscardedAndCounted) {
  Bytes badFcs = PppFrame(kProtoLcp, CpPacket(LCP_ECHO_REQUEST, 1, Bytes(4, 0)));
  badFcs[6] ^= 0x40;
  Bytes overLong(kFrameBufferSize + 20, 0x41);
  overLong.front() = overLong.back() = kFlag;
  Bytes shortIp(20, 0);
  shortIp[0] = 0x45;
  shortIp[3] = 40;  // says 40 bytes, 20 arrived
  Bytes lanIp(34, 0);
  lanIp[12] = 0x08;
  lanIp[14] = 0x45;
  lanIp[17] = 4;  // total length 4
  struct Case {
    const char* what;
    enum { kPeerBytes, kPppPacket, kLan, kDhcp } path;
    Bytes bytes;
    StatIndex counter;
  } cases[] = {
      {"bad FCS", Case::kPeerBytes, badFcs, kStatFramingErrors},
      {"over-long frame", Case::kPeerBytes, overLong, kStatFramingErrors},
      {"frame without a protocol", Case::kPeerBytes, PppFrame(0x21, {}, 0xFFFFFFFF, false), kStatFramingErrors},
      {"LCP shorter than its header", Case::kPppPacket, Pkt(kProtoLcp, {1, 1, 0}), kStatBadLcp},
      {"LCP length past the end", Case::kPppPacket, Pkt(kProtoLcp, {1, 1, 0, 40, 1, 4, 5, 0xDC}), kStatBadLcp},
      {"LCP length one past the end", Case::kPppPacket, Pkt(kProtoLcp, {9, 1, 0, 9, 0, 0, 0, 0}), kStatBadLcp},
      {"LCP length below the header", Case::kPppPacket, Pkt(kProtoLcp, {9, 1, 0, 3, 0, 0, 0, 0}), kStatBadLcp},
      {"LCP option past the end", Case::kPppPacket, Pkt(kProtoLcp, CpPacket(1, 1, Bytes{2, 6, 0, 0})), kStatBadLcp},
      {"LCP echo without magic", Case::kPppPacket, Pkt(kProtoLcp, CpPacket(LCP_ECHO_REQUEST, 1, Bytes{1})),
       kStatBadLcp},
      {"LCP empty Code-Reject", Case::kPppPacket, Pkt(kProtoLcp, CpPacket(CP_CODE_REJECT, 1, {})), kStatBadLcp},
      {"IPCP length past the end", Case::kPppPacket, Pkt(kProtoIpcp, {1, 1, 1, 0}), kStatBadIpcp},
      {"IPCP option of length 1", Case::kPppPacket, Pkt(kProtoIpcp, CpPacket(1, 1, Bytes{3, 1})), kStatBadIpcp},
      {"IP shorter than its length", Case::kPppPacket, Pkt(kProtoIp, shortIp), kStatBadIp},
      {"IP version 6", Case::kPppPacket, Pkt(kProtoIp, Bytes(40, 0x60)), kStatBadIp},
      {"LAN runt", Case::kLan, Bytes(10, 0), kStatBadLanFrames},
      {"LAN ARP without addresses", Case::kLan, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 1}, kStatBadLanFrames},
      {"LAN IP length below a header", Case::kLan, lanIp, kStatBadLanFrames},
      {"DHCP shorter than its options", Case::kDhcp, Dhcp(200), kStatBadDhcp},
      {"DHCP behind IP options", Case::kDhcp, Dhcp(400, 0x46), kStatBadDhcp},
  };
  for (const auto& c : cases) {
    std::memset(stats, 0, sizeof stats);
    const size_t lines = traces.Lines().size();
    switch (c.path) {
      case Case::kPeerBytes: ReceivePeerBytes(&link(), c.bytes); break;
      case Case::kPppPacket: ReceivePppPacket(&link(), c.bytes); break;
      case Case::kLan: ReceiveLanFrame(c.bytes); break;
      case Case::kDhcp: ReceiveDhcpAnswer(c.bytes); break;
    }
    for (int i = 0; i < kStatCount; ++i) EXPECT_EQ(stats[i], i == c.counter ? 1u : 0u) << c.what << ", counter " << i;
    EXPECT_GT(traces.Lines().size(), lines) << c.what;
    EXPECT_EQ(link().state, PPP_OPEN) << c.what;
  }
}

TEST_F(BareLinkTest, WellFormedInputIsNotCountedAsMalformed) {
  const Bytes echo = PppFrame(kProtoLcp, CpPacket(LCP_ECHO_REQUEST, 7, Bytes(8, 0)));
  ReceivePeerBytes(&link(), echo);
  Bytes ip(20, 0);
  ip[0] = 0x45;
  ip[3] = 20;
  ReceivePppPacket(&link(), Pkt(kProtoIp, ip));
  Bytes answer = Dhcp(300);  // of nobody's exchange
  ReceiveDhcpAnswer(answer);
  for (int i = 0; i < kStatCount; ++i) EXPECT_EQ(stats[i], 0u) << "counter " << i;
  EXPECT_TRUE(traces.Contains("LcpSendEchoReply on index = 0x0"));
  EXPECT_TRUE(traces.Contains("XID wrong discarded"));
}

TEST(CpOptions, TheWalkStopsAtTheFirstOptionWithoutASoundLength) {
  struct Case {
    Bytes options;
    bool wellFormed;
    size_t visited;
  } cases[] = {
      {{}, true, 0},
      {{1, 4, 5, 0xDC, 2, 2}, true, 2},
      {{1, 4, 5, 0xDC, 2}, false, 1},        // a type without its length
      {{2, 1, 1, 2}, false, 0},              // length 1 would step into the next option
      {{2, 0, 1, 2}, false, 0},              // length 0 would never end
      {{1, 4, 5, 0xDC, 3, 5, 0, 0}, false, 1},  // one byte past the end
  };
  for (const auto& c : cases) {
    size_t visited = 0;
    EXPECT_EQ(ForEachCpOption(c.options, [&](const CpOptionView&) { ++visited; }), c.wellFormed);
    EXPECT_EQ(visited, c.visited);
  }
  uint8_t room[4];
  CpWriter out(room);
  const uint8_t option[3] = {1, 3, 0};
  EXPECT_TRUE(out.Put(option));
  EXPECT_FALSE(out.Put(option));  // whole or not at all
  EXPECT_TRUE(out.full());
  EXPECT_EQ(out.size(), 3u);
}

}  // namespace
}  // namespace nemora::testing
