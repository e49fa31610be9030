// The DHCP client: its messages byte for byte, the retry timer, answers in
// the wrong state or with the wrong transaction, the options walk, and the
// take-over by a second link.
#include <cstring>

#include "test_fixture.h"

namespace nemora::testing {
namespace {

using kestrin_emu::DhcpServer;
using kestrin_emu::InternetChecksum;

class DhcpTest : public DriverTest {
 protected:
  void SetUp() override {
    Start(2);
    host.TakeFrames();
  }
  // Starts an exchange for the given hardware address, as a link would.
  void Begin(const uint8_t* hw, void* context = &pppConnectionArray[0]) {
    host.Serialized([&] { dhcp_start(hw, "", context, &DhcpTest::Callback); });
  }
  static void Callback(uint32_t address, uint32_t dns, void* context) {
    calls.push_back({address, dns, context});
  }
  struct Call {
    uint32_t address, dns;
    void* context;
  };
  static inline std::vector<Call> calls;
  std::vector<Bytes> Sent() {
    std::vector<Bytes> out;
    for (const auto& f : host.TakeFrames()) out.push_back(f.lookahead);
    return out;
  }
};

const uint8_t kHw[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST_F(DhcpTest, DiscoverByteForByte) {
  calls.clear();
  Begin(kHw);
  auto frames = host.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  const Bytes& ip = frames[0].lookahead;
  const uint8_t* mac = static_cast<NemoraAdapter*>(host.AdapterContext())->currentMac;
  EXPECT_EQ(Bytes(frames[0].header.begin(), frames[0].header.begin() + 6), Bytes(mac, mac + 6));
  EXPECT_EQ(Bytes(frames[0].header.begin() + 6, frames[0].header.end()),
            (Bytes{6, 6, 6, 6, 6, 6, 0x08, 0x00}));
  ASSERT_EQ(ip.size(), 20u + 8u + 236u + 28u);
  EXPECT_EQ(Bytes(ip.begin(), ip.begin() + 12),
            (Bytes{0x45, 0, 0x01, 0x24, ip[4], ip[5], 0, 0, 255, 17, ip[10], ip[11]}));
  EXPECT_EQ(Bytes(ip.begin() + 12, ip.begin() + 20), (Bytes{0, 0, 0, 0, 255, 255, 255, 255}));
  EXPECT_EQ(InternetChecksum(ip.data(), 20), 0);
  // UDP 68 to 67, its length, and a checksum over the pseudo-header.
  EXPECT_EQ(Bytes(ip.begin() + 20, ip.begin() + 26), (Bytes{0, 68, 0, 67, 0x01, 0x10}));
  uint32_t pseudo = 0 + 0 + 0xFFFF + 0xFFFF + 17 + 0x110;
  EXPECT_EQ(InternetChecksum(ip.data() + 20, ip.size() - 20, pseudo), 0);
  const uint8_t* b = ip.data() + 28;
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 1, 6, 0}));
  EXPECT_EQ(Get32(b + 4), kDhcpTransactionId);
  EXPECT_EQ(Bytes(b + 8, b + 28), Bytes(20, 0));  // secs, flags, four addresses
  EXPECT_EQ(Bytes(b + 28, b + 44), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(b + 44, b + 236), Bytes(192, 0));
  const Bytes options(b + 236, ip.data() + ip.size());
  EXPECT_EQ(options, (Bytes{99, 130, 83, 99, 53, 1, 1, 61, 7, 1, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 12, 1, 0, 55, 6,
                            53, 54, 51, 1, 6, 255, 255}));
}

TEST_F(DhcpTest, RetriesAt30And32AndFailsAt34) {
  calls.clear();
  Begin(kHw);
  std::vector<uint64_t> sentAt{suite::clock::Now()};
  std::vector<uint16_t> secs;
  host.TakeFrames();
  const uint64_t start = suite::clock::Now();
  for (int i = 0; i < 3600; ++i) {
    Tick();
    for (const auto& ip : Sent()) {
      sentAt.push_back(suite::clock::Now() - start);
      secs.push_back(Get16(ip.data() + 28 + 8));
    }
    if (!calls.empty()) break;
  }
  EXPECT_EQ(sentAt.size(), 3u);
  if (sentAt.size() == 3) {
    EXPECT_EQ(sentAt[1], 30000u);
    EXPECT_EQ(sentAt[2], 32000u);
    EXPECT_EQ(secs, (std::vector<uint16_t>{2, 4}));
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(suite::clock::Now() - start, 34000u);
  EXPECT_EQ(calls[0].address, 0u);
  EXPECT_TRUE(traces.Contains("DHCP Last timeout"));
  EXPECT_EQ(get_dhcp_state(), DHCP_SELECTING);  // a late OFFER still counts
}

TEST_F(DhcpTest, FullExchangeWithRequestAndCallback) {
  calls.clear();
  DhcpServer server(host);
  Begin(kHw);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].address, 0xC0A83264u);  // 192.168.50.100
  EXPECT_EQ(calls[0].dns, 0xC0A83235u);
  EXPECT_EQ(server.Received(1), 1);
  EXPECT_EQ(server.Received(3), 1);
  EXPECT_EQ(get_dhcp_state(), DHCP_IDLE);
  // The REQUEST: from the offered address to the server, with its identifier.
  const Bytes& request = server.Messages()[1];
  EXPECT_EQ(Bytes(request.begin() + 12, request.begin() + 20), (Bytes{192, 168, 50, 100, 192, 168, 50, 1}));
  EXPECT_EQ(InternetChecksum(request.data(), 20), 0);
  EXPECT_EQ(Bytes(request.begin() + 28 + 12, request.begin() + 28 + 20), (Bytes{192, 168, 50, 100, 192, 168, 50, 100}));
  const Bytes options(request.begin() + 264, request.end());
  EXPECT_EQ(Bytes(options.begin(), options.begin() + 7), (Bytes{99, 130, 83, 99, 53, 1, 3}));
  const Bytes serverId{54, 4, 192, 168, 50, 1};
  EXPECT_NE(std::search(options.begin(), options.end(), serverId.begin(), serverId.end()), options.end());
  // Datagrams are numbered one after the other.
  EXPECT_EQ(Get16(request.data() + 4), Get16(server.Messages()[0].data() + 4) + 1);

  // Stopping sends a RELEASE for the lease.
  host.Serialized([] { dhcp_stop(); });
  EXPECT_EQ(server.Received(7), 1);
  const Bytes& release = server.Messages().back();
  EXPECT_EQ(Bytes(release.begin() + 28 + 12, release.begin() + 28 + 16), (Bytes{192, 168, 50, 100}));
}

TEST_F(DhcpTest, RequestTimesOutAfterTenSeconds) {
  calls.clear();
  DhcpServer server(host);
  host.OnReceive([&](const suite::ndis::IndicatedFrame& f) {
    if (server.Received(1) == 0) server.OnFrame(f);  // answers the DISCOVER only
    else server.SetSilent(true), server.OnFrame(f);
  });
  Begin(kHw);
  ASSERT_TRUE(calls.empty());
  const uint64_t start = suite::clock::Now();
  ASSERT_TRUE(suite::clock::RunUntil([] { return !calls.empty(); }, 20000));
  EXPECT_EQ(suite::clock::Now() - start, 10000u);
  EXPECT_EQ(calls[0].address, 0u);
}

TEST_F(DhcpTest, WrongTransactionAndWrongStateAnswersAreIgnored) {
  calls.clear();
  DhcpServer server(host);
  server.SetWrongXid(true);
  Begin(kHw);
  EXPECT_TRUE(traces.Contains("XID wrong discarded"));
  EXPECT_EQ(get_dhcp_state(), DHCP_SELECTING);
  EXPECT_TRUE(calls.empty());
  // An ACK while selecting is ignored too.
  server.SetWrongXid(false);
  host.Serialized([] { dhcp.state = DHCP_SELECTING; });
  Bytes ack(300, 0);
  ack[0] = 0x45;
  Put32(ack.data() + 32, kDhcpTransactionId);
  const uint8_t options[] = {99, 130, 83, 99, 53, 1, DHCPACK, 255};
  std::memcpy(ack.data() + 264, options, sizeof options);
  host.Serialized([&] { dhcp_process_frame(ack.data(), ack.size()); });
  EXPECT_TRUE(calls.empty());
}

TEST(DhcpOptions, WalkTable) {
  struct Case {
    const char* what;
    Bytes options;
    uint8_t type;
    uint32_t mask, dns, server;
  } cases[] = {
      {"all four", {99, 130, 83, 99, 1, 4, 255, 255, 255, 0, 6, 8, 8, 8, 8, 8, 1, 1, 1, 1, 53, 1, 2, 54, 4, 10, 0, 0, 1, 255},
       2, 0xFFFFFF00, 0x08080808, 0x0A000001},
      {"no cookie, pad bytes", {0, 0, 53, 1, 5, 255}, 5, 0, 0, 0},
      {"wrong type length", {99, 130, 83, 99, 53, 2, 5, 0, 255}, 0, 0, 0, 0},
      {"wrong mask length", {53, 1, 5, 1, 3, 1, 2, 3, 255}, 0, 0, 0, 0},
      {"runs past the end", {53, 1, 2, 54, 9, 1}, 0, 0, 0, 0},
      {"end stops the walk", {53, 1, 2, 255, 53, 1, 5}, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    DhcpClient client{};
    EXPECT_EQ(dhcp_process_options(&client, c.options.data(), c.options.size()), c.type) << c.what;
    EXPECT_EQ(client.subnetMask, c.mask) << c.what;
    EXPECT_EQ(client.dns, c.dns) << c.what;
    EXPECT_EQ(client.serverId, c.server) << c.what;
  }
}

TEST(DhcpChecksum, OddLengthIsPaddedAndZeroBecomesAllOnes) {
  uint8_t udp[16] = {0, 68, 0, 67, 0, 9, 0, 0, 0x42, 0xEE};
  const uint8_t src[4] = {0, 0, 0, 0}, dst[4] = {255, 255, 255, 255};
  const uint16_t sum = calc_udp_checksum(udp, 9, src, dst);
  EXPECT_EQ(udp[9], 0);  // the pad byte
  Put16(udp + 6, sum);
  EXPECT_EQ(InternetChecksum(udp, 10, 0xFFFF + 0xFFFF + 17 + 9), 0);
}

class DhcpTakeOverTest : public DriverTest {};

TEST_F(DhcpTakeOverTest, SecondLinkTakesTheClientOver) {
  Start(2);
  DhcpServer server(host);
  server.SetSilent(true);
  const kestrin_emu::Address peerB{0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  const uint16_t a = PortAt(0), b = PortAt(1);
  OpenLcp(a);
  OpenLink(b, peerB);
  {
    auto& request = pppConnectionArray[1].lcp->lastRequest;
    SendCp(b, kProtoLcp, CP_CONFIG_ACK, request[3], Bytes(request + 6, request + 16));
    SendCp(b, kProtoLcp, CP_CONFIG_REQUEST, 1, Mru(1500));
  }
  ASSERT_EQ(pppConnectionArray[1].state, PPP_OPEN);
  const Bytes zero = Ip(IPCP_OPT_IP_ADDRESS, {0, 0, 0, 0});
  SendCp(a, kProtoIpcp, CP_CONFIG_REQUEST, 1, zero, 0);
  SendCp(b, kProtoIpcp, CP_CONFIG_REQUEST, 1, zero, 0);
  EXPECT_EQ(server.Received(1), 2);
  EXPECT_EQ(dhcp.context, &pppConnectionArray[1]);
  EXPECT_EQ(std::memcmp(dhcp.hardwareAddress, peerB.data(), 6), 0);
  server.SetSilent(false);
  Tick(3000);
  EXPECT_EQ(pppConnectionArray[1].ipcp->dhcpStatus, kDhcpObtained);
  // The first link was never called back; its next request starts its own exchange.
  EXPECT_EQ(pppConnectionArray[0].ipcp->dhcpStatus, kDhcpNotStarted);
  SendCp(a, kProtoIpcp, CP_CONFIG_REQUEST, 2, zero, 0);
  EXPECT_EQ(pppConnectionArray[0].ipcp->dhcpStatus, kDhcpObtained);
  EXPECT_NE(std::memcmp(pppConnectionArray[0].ipcp->peerIp, pppConnectionArray[1].ipcp->peerIp, 4), 0);
}

}  // namespace
}  // namespace nemora::testing
