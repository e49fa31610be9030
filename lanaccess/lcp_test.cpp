// LCP: both negotiation orders, the answers to the peer's requests, the
// answers to this side's request, echo, terminate and the rejects.
#include "test_fixture.h"

namespace nemora::testing {
namespace {

using kestrin_emu::Cat;
using kestrin_emu::CpOption;

class LcpTest : public DriverTest {
 protected:
  void SetUp() override {
    Start(1);
    port = PortAt(0);
    first = OpenLink(port);
    ASSERT_EQ(first.size(), 1u);
  }
  PppConnectionBlock& link() { return Block(0); }
  uint16_t port = 0;
  std::vector<PppPacket> first;
};

TEST_F(LcpTest, FirstRequestOffersAccmZeroThenMru1600) {
  EXPECT_EQ(link().state, PPP_LCP_REQ_SENT);
  EXPECT_EQ(first[0].protocol, kProtoLcp);
  EXPECT_FALSE(first[0].hadAddressControl);  // frames begin with the protocol
  EXPECT_EQ(first[0].data, (Bytes{1, 0, 0, 14, 2, 6, 0, 0, 0, 0, 1, 4, 0x06, 0x40}));
}

TEST_F(LcpTest, PeerRequestFirstThenAckOfTheSecondRequestOpens) {
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 7, Cat({Mru(1500), Accm(0)}));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_ACK);
  EXPECT_EQ(out[0].id(), 7);
  EXPECT_EQ(out[0].body(), Cat({Mru(1500), Accm(0)}));
  EXPECT_EQ(out[1].code(), CP_CONFIG_REQUEST);
  EXPECT_EQ(out[1].id(), 1);
  EXPECT_EQ(link().state, PPP_LCP_ACK_SENT);
  EXPECT_EQ(link().lcp->peerMru, 1500);

  // The Ack of the first request is stale now and changes nothing.
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, first[0].body());
  EXPECT_EQ(link().state, PPP_LCP_ACK_SENT);
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 1, out[1].body());
  EXPECT_EQ(link().state, PPP_OPEN);
  // IPCP starts at once, with the next identifier and no options.
  auto ipcp = Read(port);
  ASSERT_EQ(ipcp.size(), 1u);
  EXPECT_EQ(ipcp[0].protocol, kProtoIpcp);
  EXPECT_EQ(ipcp[0].data, (Bytes{1, 2, 0, 4}));
  EXPECT_EQ(link().ipcp->state, IPCP_CONFIG_REQ_SENT);
}

TEST_F(LcpTest, AckFirstThenPeerRequestOpens) {
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, first[0].body());
  EXPECT_EQ(link().state, PPP_LCP_ACK_RCVD);
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, Cat({Mru(1500), Accm(0)}));
  EXPECT_EQ(link().state, PPP_OPEN);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_ACK);
  EXPECT_EQ(out[1].protocol, kProtoIpcp);
  EXPECT_EQ(out[1].id(), 1);
  EXPECT_EQ(link().lcp->peerAccm, 0u);
}

TEST_F(LcpTest, UnknownOptionsAreRejectedInTheirOrder) {
  const uint8_t magic[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  const Bytes rejected = Cat({CpOption(5, magic), CpOption(7, {})});
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 3, Cat({Mru(1500), CpOption(5, magic), Accm(0), CpOption(7, {})}));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_REJECT);
  EXPECT_EQ(out[0].id(), 3);
  EXPECT_EQ(out[0].body(), rejected);
  EXPECT_EQ(link().state, PPP_LCP_REQ_SENT);
  EXPECT_EQ(link().lcp->peerAccm, 0u);
}

TEST_F(LcpTest, PeerMruBelow30IsNakdAnd256Accepted) {
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 4, Mru(16));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_NAK);
  EXPECT_EQ(out[0].body(), Mru(30));
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 5, Mru(256));
  out = Read(port);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].code(), CP_CONFIG_ACK);
  EXPECT_EQ(link().lcp->peerMru, 256);
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 6, Mru(30));
  out = Read(port);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].code(), CP_CONFIG_ACK);
  EXPECT_EQ(link().lcp->peerMru, 30);
}

TEST_F(LcpTest, KnownOptionsOfTheWrongLengthAreRejected) {
  const Bytes cases[] = {
      {LCP_OPT_MRU, 3, 0x05},
      {LCP_OPT_MRU, 5, 0x05, 0xDC, 0},
      {LCP_OPT_ACCM, 4, 0, 0},
      {LCP_OPT_ACCM, 8, 0, 0, 0, 0, 0, 0},
  };
  uint8_t id = 20;
  for (const Bytes& wrong : cases) {
    SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, id++, Cat({Mru(1500), wrong}));
    auto out = Read(port);
    ASSERT_EQ(out.size(), 1u) << int(wrong[1]);
    EXPECT_EQ(out[0].code(), CP_CONFIG_REJECT) << int(wrong[1]);
    EXPECT_EQ(out[0].body(), wrong);
  }
  EXPECT_EQ(link().lcp->peerMru, kMru);
}

TEST_F(LcpTest, RejectsAndEchoRepliesAreCutToThePeersMru) {
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, first[0].body());
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, Mru(64));
  ASSERT_EQ(link().state, PPP_OPEN);
  Read(port);
  const Bytes data(200, 0x5A);
  stack.Deliver(port, kestrin_emu::PppFrame(0x8057, data));
  Tick();
  SendCp(port, kProtoLcp, LCP_ECHO_REQUEST, 2, data);
  SendCp(port, kProtoLcp, 0x33, 3, data);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 3u);
  const uint8_t codes[] = {LCP_PROTOCOL_REJECT, LCP_ECHO_REPLY, CP_CODE_REJECT};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].code(), codes[i]);
    EXPECT_EQ(out[i].data.size(), 64u) << i;  // code to end: at most the MRU
    EXPECT_EQ(Get16(out[i].data.data() + 2), 64) << i;
  }
  EXPECT_EQ(Bytes(out[0].data.begin() + 4, out[0].data.begin() + 8), (Bytes{0x80, 0x57, 0x5A, 0x5A}));
  EXPECT_EQ(Bytes(out[2].data.begin() + 4, out[2].data.begin() + 6), (Bytes{0x33, 3}));
}

TEST_F(LcpTest, ProtocolRejectOfIpcpTakesOnlyIpcpDown) {
  OpenLcp(port);
  Read(port);
  ASSERT_EQ(link().ipcp->state, IPCP_CONFIG_REQ_SENT);
  SendCp(port, kProtoLcp, LCP_PROTOCOL_REJECT, 1, Bytes{0x80, 0xFD, 1, 1, 0, 4});  // compression: not ours
  EXPECT_EQ(link().ipcp->state, IPCP_CONFIG_REQ_SENT);
  SendCp(port, kProtoLcp, LCP_PROTOCOL_REJECT, 2, Bytes{0x80, 0x21, 1, 1, 0, 4});
  EXPECT_EQ(link().ipcp->state, IPCP_DOWN);
  EXPECT_EQ(link().state, PPP_OPEN);
  EXPECT_TRUE(Read(port).empty());
}

TEST_F(LcpTest, LcpManyShortOptionsAreRejectedNotAcknowledged) {
  Bytes options;
  for (int i = 0; i < 100; ++i) options.insert(options.end(), {LCP_OPT_MRU, 2});
  options.insert(options.end(), {LCP_OPT_ACCM, 4, 0, 0});
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 3, options);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_REJECT);
  EXPECT_EQ(out[0].body(), options);
  EXPECT_EQ(link().lcp->peerMru, kMru);
}

TEST_F(LcpTest, OptionsThatOverrunThePacketMakeItInvalid) {
  OpenLcp(port);
  Read(port);
  struct Case {
    const char* what;
    uint16_t protocol;
    uint8_t code;
    Bytes options;
  } cases[] = {
      {"LCP length 0", kProtoLcp, CP_CONFIG_REQUEST, {LCP_OPT_MRU, 0, 0x05, 0xDC}},
      {"LCP length 1", kProtoLcp, CP_CONFIG_REQUEST, {LCP_OPT_MRU, 4, 0x05, 0xDC, LCP_OPT_ACCM, 1, 1, 2}},
      {"LCP one byte past the end", kProtoLcp, CP_CONFIG_REQUEST, {LCP_OPT_ACCM, 6, 0, 0, 0}},
      {"LCP lone type byte", kProtoLcp, CP_CONFIG_REQUEST, {LCP_OPT_MRU, 4, 0x05, 0xDC, 7}},
      {"LCP Nak past the end", kProtoLcp, CP_CONFIG_NAK, {LCP_OPT_MRU, 9, 0x05}},
      {"IPCP length 0", kProtoIpcp, CP_CONFIG_REQUEST, {IPCP_OPT_IP_ADDRESS, 0, 10, 0, 0, 1}},
      {"IPCP past the end", kProtoIpcp, CP_CONFIG_REQUEST, {IPCP_OPT_IP_ADDRESS, 6, 10, 0}},
      {"IPCP Reject past the end", kProtoIpcp, CP_CONFIG_REJECT, {2, 200}},
  };
  for (const auto& c : cases) {
    const uint32_t lcpBefore = stats[kStatBadLcp], ipcpBefore = stats[kStatBadIpcp];
    const uint8_t id = c.code == CP_CONFIG_REQUEST ? 0x30
                                                   : (c.protocol == kProtoLcp ? link().lcp->lastRequest
                                                                              : link().ipcp->lastRequest)[3];
    SendCp(port, c.protocol, c.code, id, c.options, 0);
    EXPECT_TRUE(Read(port).empty()) << c.what;
    EXPECT_EQ(stats[kStatBadLcp] - lcpBefore, c.protocol == kProtoLcp ? 1u : 0u) << c.what;
    EXPECT_EQ(stats[kStatBadIpcp] - ipcpBefore, c.protocol == kProtoIpcp ? 1u : 0u) << c.what;
    EXPECT_EQ(link().state, PPP_OPEN) << c.what;
    EXPECT_EQ(link().lcp->peerMru, 1500) << c.what;
  }
  EXPECT_TRUE(traces.Contains("LCP packet discarded: options overrun, conn index = 0x0"));
}

TEST_F(LcpTest, NakMakesTheStoredRequestGoAgainWithTheOldIdentifier) {
  SendCp(port, kProtoLcp, CP_CONFIG_NAK, 0, Mru(1500));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_REQUEST);
  EXPECT_EQ(out[0].id(), 0);
  EXPECT_EQ(out[0].body(), Cat({Accm(0), Mru(1500)}));
  EXPECT_TRUE(traces.Contains("LcpSendConfigReq due to NAK on index = 0x0"));
}

TEST_F(LcpTest, AnAckThatIsNotOurRequestIsDiscarded) {
  const Bytes changed[] = {Cat({Accm(0), Mru(1500)}), Accm(0), Cat({Accm(0), Mru(1600), Mru(1600)})};
  for (const Bytes& body : changed) SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, body);
  EXPECT_EQ(link().state, PPP_LCP_REQ_SENT);
  EXPECT_EQ(stats[kStatBadLcp], 3u);
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, first[0].body());
  EXPECT_EQ(link().state, PPP_LCP_ACK_RCVD);

  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, Cat({Mru(1500), Accm(0)}));
  ASSERT_EQ(link().state, PPP_OPEN);  // IPCP starts and sends its empty request
  auto ipcp = Read(port);
  ASSERT_FALSE(ipcp.empty());
  SendCp(port, kProtoIpcp, CP_CONFIG_ACK, ipcp.back().id(), Ip(IPCP_OPT_IP_ADDRESS, {10, 0, 0, 1}), 0);
  EXPECT_EQ(link().ipcp->state, IPCP_CONFIG_REQ_SENT);
  EXPECT_EQ(stats[kStatBadIpcp], 1u);
}

TEST_F(LcpTest, RejectOfOurOptionsSendsNothing) {
  SendCp(port, kProtoLcp, CP_CONFIG_REJECT, 0, Accm(0));
  EXPECT_TRUE(Read(port).empty());
  EXPECT_EQ(link().state, PPP_LCP_REQ_SENT);
}

TEST_F(LcpTest, MalformedLengthIsDiscarded) {
  // Length 20 in a packet of 8 bytes.
  Bytes bad{CP_CONFIG_REQUEST, 1, 0, 20, 1, 4, 5, 0xDC};
  uint8_t packet[32] = {0xC0, 0x21};
  std::copy(bad.begin(), bad.end(), packet + 2);
  host.Serialized([&] { EXPECT_EQ(ProcessLCPPacket(&link(), packet, 10), kBadLcpLength); });
  EXPECT_TRUE(Read(port).empty());
}

TEST_F(LcpTest, EchoIsAnsweredOnlyInOpen) {
  SendCp(port, kProtoLcp, LCP_ECHO_REQUEST, 9, Bytes{0, 0, 0, 0, 'x'});
  EXPECT_TRUE(Read(port).empty());
  OpenLcp(port);
  Read(port);
  SendCp(port, kProtoLcp, LCP_ECHO_REQUEST, 9, Bytes{0, 0, 0, 0, 'x'});
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, (Bytes{LCP_ECHO_REPLY, 9, 0, 9, 0, 0, 0, 0, 'x'}));
}

TEST_F(LcpTest, TerminateRequestInOpenStopsAndTakesIpcpDown) {
  OpenLcp(port);
  Read(port);
  SendCp(port, kProtoLcp, CP_TERMINATE_REQUEST, 0x42, {});
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, (Bytes{CP_TERMINATE_ACK, 0x42, 0, 4}));
  EXPECT_EQ(link().state, PPP_STOPPING);
  EXPECT_EQ(link().ipcp->state, IPCP_DOWN);
}

TEST_F(LcpTest, PortCloseSendsTerminateRequestAndItsAckCloses) {
  OpenLcp(port);
  Read(port);
  host.Serialized([&] { PPPClose(port); });
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_TERMINATE_REQUEST);
  EXPECT_EQ(link().state, PPP_CLOSING);
  SendCp(port, kProtoLcp, CP_TERMINATE_ACK, static_cast<uint8_t>(out[0].id() + 1), {});  // not ours
  EXPECT_EQ(link().state, PPP_CLOSING);
  SendCp(port, kProtoLcp, CP_TERMINATE_ACK, out[0].id(), {});
  EXPECT_EQ(link().state, PPP_CLOSED);
}

TEST_F(LcpTest, UnknownCodeGetsACodeRejectCarryingThePacket) {
  SendCp(port, kProtoLcp, 0x33, 0x10, Bytes{1, 2, 3});
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_CODE_REJECT);
  EXPECT_EQ(out[0].body(), (Bytes{0x33, 0x10, 0, 7, 1, 2, 3}));
}

TEST_F(LcpTest, CodeRejectOfARequiredCodeInOpenTerminates) {
  OpenLcp(port);
  Read(port);
  SendCp(port, kProtoLcp, CP_CODE_REJECT, 1, Bytes{CP_TERMINATE_ACK, 1, 0, 4});
  EXPECT_EQ(link().state, PPP_STOPPING);
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_TERMINATE_REQUEST);
  // Rejected Echo (code 9) is harmless.
  SendCp(port, kProtoLcp, CP_CODE_REJECT, 2, Bytes{LCP_ECHO_REQUEST, 1, 0, 4});
  EXPECT_EQ(link().state, PPP_STOPPING);
}

TEST_F(LcpTest, UnknownProtocolInOpenGetsAProtocolReject) {
  stack.Deliver(port, kestrin_emu::PppFrame(0x8057, Bytes{1, 2}));  // IPv6CP before LCP opens: nothing
  Tick();
  EXPECT_TRUE(Read(port).empty());
  OpenLcp(port);
  Read(port);
  stack.Deliver(port, kestrin_emu::PppFrame(0x8057, Bytes{1, 2}));
  Tick();
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), LCP_PROTOCOL_REJECT);
  EXPECT_EQ(out[0].body(), (Bytes{0x80, 0x57, 1, 2}));
  EXPECT_TRUE(traces.Contains("Protocol unknown to LanAccessServer"));
}

TEST_F(LcpTest, StoppedLinkAnswersARequestAndNegotiatesAgain) {
  OpenLcp(port);
  Read(port);
  SendCp(port, kProtoLcp, CP_TERMINATE_REQUEST, 1, {});
  host.Serialized([&] { link().state = PPP_STOPPED; });
  Read(port);
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 2, Mru(1500));
  auto out = Read(port);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].code(), CP_CONFIG_REQUEST);
  EXPECT_EQ(out[1].code(), CP_CONFIG_ACK);
  EXPECT_EQ(link().state, PPP_LCP_ACK_SENT);
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, out[0].id(), out[0].body());
  EXPECT_EQ(link().state, PPP_OPEN);
}

struct PortEventCase {
  int32_t from;
  int32_t afterOpen, afterClose, afterUp, afterDown;
};

TEST_F(LcpTest, PortEventTable) {
  // Up is ignored on a data-ready block, so the block is made not ready.
  const PortEventCase cases[] = {
      {PPP_INIT, PPP_STARTING, PPP_INIT, PPP_CLOSED, PPP_INIT},
      {PPP_CLOSED, PPP_LCP_REQ_SENT, PPP_CLOSED, PPP_CLOSED, PPP_INIT},
      {PPP_STOPPED, PPP_STOPPED, PPP_CLOSED, PPP_STOPPED, PPP_STARTING},
      {PPP_CLOSING, PPP_STOPPING, PPP_CLOSING, PPP_CLOSING, PPP_INIT},
      {PPP_STOPPING, PPP_STOPPING, PPP_CLOSING, PPP_STOPPING, PPP_STARTING},
      {PPP_LCP_ACK_SENT, PPP_LCP_ACK_SENT, PPP_CLOSING, PPP_LCP_ACK_SENT, PPP_STARTING},
      {PPP_OPEN, PPP_OPEN, PPP_CLOSING, PPP_OPEN, PPP_STARTING},
  };
  for (const auto& c : cases) {
    host.Serialized([&] {
      auto run = [&](auto event) {
        link().state = c.from;
        event();
        return link().state;
      };
      EXPECT_EQ(run([&] { PPPOpen(port); }), c.afterOpen) << PppGetStateName(c.from);
      EXPECT_EQ(run([&] { PPPClose(port); }), c.afterClose) << PppGetStateName(c.from);
      const uint8_t ready = link().dataReady;
      link().dataReady = 0;
      EXPECT_EQ(run([&] { PPPUp(&link(), 0); }), c.afterUp) << PppGetStateName(c.from);
      link().dataReady = ready;
    });
  }
  host.Serialized([&] {
    link().state = PPP_OPEN;
    PPPDown(&link(), 0);
    EXPECT_EQ(link().state, PPP_STARTING);
    EXPECT_FALSE(link().dataReady);
    EXPECT_EQ(link().lcp, nullptr);
  });
}

}  // namespace
}  // namespace nemora::testing
