// The DHCP clients: their messages byte for byte, the retry timers, answers
// in the wrong state or with the wrong transaction, NAKs, the options walk,
// the lease's renewal, rebinding and end, and one exchange per link.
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
  void Begin(const uint8_t* hw, uint8_t link = 0, void* context = &pppConnectionArray[0]) {
    host.Serialized([&] { dhcp_start(link, hw, "", context, &DhcpTest::Callback); });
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
  EXPECT_EQ(Get32(b + 4), dhcp[0].xid);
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
  EXPECT_EQ(get_dhcp_state(0), DHCP_SELECTING);  // a late OFFER still counts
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
  EXPECT_EQ(get_dhcp_state(0), DHCP_BOUND);
  // The REQUEST for the offer: broadcast from 0.0.0.0, ciaddr 0, naming the
  // offered address and the server in options 50 and 54.
  const Bytes& request = server.Messages()[1];
  EXPECT_EQ(Bytes(request.begin() + 12, request.begin() + 20), (Bytes{0, 0, 0, 0, 255, 255, 255, 255}));
  EXPECT_EQ(InternetChecksum(request.data(), 20), 0);
  EXPECT_EQ(Bytes(request.begin() + 28 + 12, request.begin() + 28 + 28), Bytes(16, 0));
  const Bytes options(request.begin() + 264, request.end());
  EXPECT_EQ(Bytes(options.begin(), options.begin() + 7), (Bytes{99, 130, 83, 99, 53, 1, 3}));
  for (const Bytes& option : {Bytes{50, 4, 192, 168, 50, 100}, Bytes{54, 4, 192, 168, 50, 1}})
    EXPECT_NE(std::search(options.begin(), options.end(), option.begin(), option.end()), options.end());
  // Datagrams are numbered one after the other.
  EXPECT_EQ(Get16(request.data() + 4), Get16(server.Messages()[0].data() + 4) + 1);

  // Stopping sends a RELEASE for the lease, to the server from the address.
  host.Serialized([] { dhcp_stop(0); });
  EXPECT_EQ(server.Received(7), 1);
  const Bytes& release = server.Messages().back();
  EXPECT_EQ(Bytes(release.begin() + 12, release.begin() + 20), (Bytes{192, 168, 50, 100, 192, 168, 50, 1}));
  EXPECT_EQ(Bytes(release.begin() + 28 + 12, release.begin() + 28 + 16), (Bytes{192, 168, 50, 100}));
  EXPECT_TRUE(server.Leases().empty());
  host.Serialized([] { dhcp_stop(0); });  // nothing held any more: no second RELEASE
  EXPECT_EQ(server.Received(7), 1);
}

TEST_F(DhcpTest, NakEndsTheExchangeWithFailure) {
  calls.clear();
  DhcpServer server(host);
  server.SetNak(true);
  Begin(kHw);
  EXPECT_EQ(server.Sent(6), 1);
  ASSERT_EQ(calls.size(), 1u);  // at once, not when the REQUEST times out
  EXPECT_EQ(calls[0].address, 0u);
  EXPECT_EQ(get_dhcp_state(0), DHCP_IDLE);
  Tick(1500);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(server.Received(3), 1);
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
  EXPECT_EQ(get_dhcp_state(0), DHCP_SELECTING);
  EXPECT_TRUE(calls.empty());
  // An ACK while selecting is ignored too.
  server.SetWrongXid(false);
  Bytes ack(300, 0);
  ack[0] = 0x45;
  ack[28] = 2;
  Put32(ack.data() + 32, dhcp[0].xid);
  std::memcpy(ack.data() + 56, kHw, 6);
  const uint8_t options[] = {99, 130, 83, 99, 53, 1, DHCPACK, 255};
  std::memcpy(ack.data() + 264, options, sizeof options);
  host.Serialized([&] { dhcp_process_frame(ack.data(), ack.size()); });
  EXPECT_TRUE(calls.empty());
}

// An answer from a server: type, transaction, client hardware address,
// offered address, then lease and server options.
Bytes Answer(uint8_t type, uint32_t xid, const uint8_t* chaddr, uint32_t yiaddr) {
  const uint8_t options[] = {99, 130, 83, 99, 53, 1, type, 54, 4, 192, 168, 50, 1, 51, 4, 0, 0, 0x0E, 0x10, 255};
  Bytes a(264 + sizeof options, 0);
  a[0] = 0x45;
  a[28] = 2;
  Put32(a.data() + 32, xid);
  Put32(a.data() + 44, yiaddr);
  std::memcpy(a.data() + 56, chaddr, 6);
  std::memcpy(a.data() + 264, options, sizeof options);
  return a;
}

TEST_F(DhcpTest, AnswersMustNameTheClientAndTheAddressOffered) {
  calls.clear();
  DhcpServer server(host);
  server.SetSilent(true);
  Begin(kHw);
  const uint8_t other[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
  host.Serialized([&] { ReceiveDhcpAnswer(Answer(DHCPOFFER, dhcp[0].xid, other, 0xC0A83270)); });
  EXPECT_EQ(get_dhcp_state(0), DHCP_SELECTING);
  EXPECT_TRUE(traces.Contains("DHCP answer for another client discarded"));
  host.Serialized([&] { ReceiveDhcpAnswer(Answer(DHCPOFFER, dhcp[0].xid, kHw, 0xC0A83270)); });
  ASSERT_EQ(get_dhcp_state(0), DHCP_REQUESTING);
  host.Serialized([&] { ReceiveDhcpAnswer(Answer(DHCPACK, dhcp[0].xid, kHw, 0xC0A83271)); });  // another address
  EXPECT_EQ(get_dhcp_state(0), DHCP_REQUESTING);
  EXPECT_EQ(stats[kStatBadDhcp], 1u);
  host.Serialized([&] { ReceiveDhcpAnswer(Answer(DHCPACK, dhcp[0].xid, kHw, 0xC0A83270)); });
  EXPECT_EQ(get_dhcp_state(0), DHCP_BOUND);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].address, 0xC0A83270u);
}

TEST(DhcpOptions, WalkTable) {
  struct Case {
    const char* what;
    Bytes options;
    uint8_t type;
    uint32_t mask, dns, server, lease, t1, t2;
  } cases[] = {
      {"all four", {99, 130, 83, 99, 1, 4, 255, 255, 255, 0, 6, 8, 8, 8, 8, 8, 1, 1, 1, 1, 53, 1, 2, 54, 4, 10, 0, 0, 1, 255},
       2, 0xFFFFFF00, 0x08080808, 0x0A000001, 0, 0, 0},
      {"lease, T1, T2", {53, 1, 5, 51, 4, 0, 0, 0x0E, 0x10, 58, 4, 0, 0, 0, 100, 59, 4, 0, 0, 1, 0, 255},
       5, 0, 0, 0, 3600, 100, 256},
      {"no cookie, pad bytes", {0, 0, 53, 1, 5, 255}, 5, 0, 0, 0, 0, 0, 0},
      {"wrong type length", {99, 130, 83, 99, 53, 2, 5, 0, 255}, 0, 0, 0, 0, 0, 0, 0},
      {"wrong mask length", {53, 1, 5, 1, 3, 1, 2, 3, 255}, 0, 0, 0, 0, 0, 0, 0},
      {"wrong lease length", {53, 1, 5, 51, 2, 1, 2, 255}, 0, 0, 0, 0, 0, 0, 0},
      {"short DNS", {53, 1, 5, 6, 3, 1, 2, 3, 255}, 0, 0, 0, 0, 0, 0, 0},
      {"long server identifier", {53, 1, 2, 54, 5, 10, 0, 0, 1, 9, 255}, 0, 0, 0, 0, 0, 0, 0},
      {"runs past the end", {53, 1, 2, 54, 9, 1}, 0, 0, 0, 0, 0, 0, 0},
      {"length byte missing", {53, 1, 2, 54}, 0, 0, 0, 0, 0, 0, 0},
      {"end stops the walk", {53, 1, 2, 255, 53, 1, 5}, 2, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    DhcpAnswer answer{};
    EXPECT_EQ(dhcp_process_options(&answer, c.options.data(), c.options.size()), c.type) << c.what;
    EXPECT_EQ(answer.subnetMask, c.mask) << c.what;
    EXPECT_EQ(answer.dns, c.dns) << c.what;
    EXPECT_EQ(answer.serverId, c.server) << c.what;
    EXPECT_EQ(answer.lease, c.lease) << c.what;
    EXPECT_EQ(answer.t1, c.t1) << c.what;
    EXPECT_EQ(answer.t2, c.t2) << c.what;
  }
}

TEST(DhcpChecksum, OddLengthIsPaddedAndZeroBecomesAllOnes) {
  uint8_t udp[16] = {0, 68, 0, 67, 0, 9, 0, 0, 0x42, 0xEE};
  const uint8_t src[4] = {0, 0, 0, 0}, dst[4] = {255, 255, 255, 255};
  const uint16_t sum = calc_udp_checksum(udp, 9, src, dst);
  EXPECT_EQ(udp[9], 0);  // the pad byte
  Put16(udp + 6, sum);
  EXPECT_EQ(InternetChecksum(udp, 10, 0xFFFF + 0xFFFF + 17 + 9), 0);
  // Data that sums to zero: the checksum is sent as all ones, as 0 means none.
  uint8_t zero[10] = {0, 68, 0, 67, 0, 10, 0, 0, 0, 0};
  const uint16_t first = calc_udp_checksum(zero, 10, src, dst);
  Put16(zero + 8, first);
  EXPECT_EQ(calc_udp_checksum(zero, 10, src, dst), 0xFFFF);
}

// When each REQUEST of a lease's life went out, its addresses and options.
struct SeenRequest {
  uint64_t at;  // ms since the lease began
  std::array<uint8_t, 4> source, destination, ciaddr;
  bool namesOfferAndServer;
};

std::vector<SeenRequest> Requests(const DhcpServer& server, const std::vector<uint64_t>& times, size_t from) {
  std::vector<SeenRequest> out;
  for (size_t i = from; i < server.Messages().size(); ++i) {
    const Bytes& m = server.Messages()[i];
    const Bytes options(m.begin() + 264, m.end());
    const uint8_t fifty[] = {50, 4};
    SeenRequest r{times[i], {}, {}, {}, std::search(options.begin(), options.end(), fifty, fifty + 2) != options.end()};
    std::memcpy(r.source.data(), m.data() + 12, 4);
    std::memcpy(r.destination.data(), m.data() + 16, 4);
    std::memcpy(r.ciaddr.data(), m.data() + 40, 4);
    out.push_back(r);
  }
  return out;
}

class DhcpLeaseTest : public DriverTest {
 protected:
  // A peer with an open link asks IPCP for an address from `config`'s server.
  void Lease(DhcpServer::Config config) {
    Start(2);
    server = std::make_unique<DhcpServer>(host, config);
    host.OnReceive([this](const suite::ndis::IndicatedFrame& f) {
      const size_t before = server->Messages().size();
      server->OnFrame(f);
      if (server->Messages().size() > before) times.push_back(suite::clock::Now() - start);
    });
    OpenLcp(PortAt(0));
    SendCp(PortAt(0), kProtoIpcp, CP_CONFIG_REQUEST, 1, Ip(IPCP_OPT_IP_ADDRESS, {0, 0, 0, 0}), 0);
    ASSERT_EQ(Block(0).ipcp->dhcpStatus, kDhcpObtained);
    start = suite::clock::Now();
    for (auto& t : times) t = 0;
    Read(PortAt(0));
  }
  // Two renewals at T1 after each ACK, each sent to the server from the
  // leased address and acknowledged.
  void ExpectRenewals(uint32_t t1Option, uint32_t t2Option, uint64_t renewAt) {
    DhcpServer::Config config;
    config.leaseSeconds = 100;
    config.renewalSeconds = t1Option;
    config.rebindingSeconds = t2Option;
    Lease(config);
    Tick(static_cast<int>(2 * renewAt / 10 + 10));
    const auto seen = Requests(*server, times, 2);
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(seen[i].at, (i + 1) * renewAt);
      EXPECT_EQ(seen[i].source, leased);
      EXPECT_EQ(seen[i].destination, serverIp);
      EXPECT_EQ(seen[i].ciaddr, leased);
      EXPECT_FALSE(seen[i].namesOfferAndServer);
    }
    EXPECT_EQ(server->Sent(5), 3);
    EXPECT_EQ(get_dhcp_state(0), DHCP_BOUND);
    EXPECT_EQ(Block(0).ipcp->dhcpStatus, kDhcpObtained);
    EXPECT_EQ(std::memcmp(Block(0).ipcp->peerIp, leased.data(), 4), 0);
  }
  std::unique_ptr<DhcpServer> server;
  std::vector<uint64_t> times;
  uint64_t start = 0;
  const std::array<uint8_t, 4> leased{192, 168, 50, 100}, serverIp{192, 168, 50, 1}, all{255, 255, 255, 255};
};

TEST_F(DhcpLeaseTest, RenewsAtHalfTheLeaseByDefault) { ExpectRenewals(0, 0, 50000); }
TEST_F(DhcpLeaseTest, RenewsAtTheServersT1) { ExpectRenewals(20, 30, 20000); }

TEST_F(DhcpLeaseTest, RebindsAtT2AndGivesTheAddressUpWhenTheLeaseEnds) {
  DhcpServer::Config config;
  config.leaseSeconds = 1000;  // T1 500 s, T2 875 s
  Lease(config);
  server->SetSilent(true);
  Tick(100100);
  // Renewing from T1 and again after half the time left to T2, but at
  // least a minute apart; rebinding from T2 the same way to the lease's end.
  const auto seen = Requests(*server, times, 2);
  ASSERT_EQ(seen.size(), 7u);
  const uint64_t at[] = {500000, 687000, 781000, 841000, 875000, 937000, 997000};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].at, at[i]) << i;
    EXPECT_EQ(seen[i].source, leased) << i;
    EXPECT_EQ(seen[i].destination, i < 4 ? serverIp : all) << i;
    EXPECT_EQ(seen[i].ciaddr, leased) << i;
  }
  // The lease ended: the peer is told to stop, no RELEASE goes out.
  EXPECT_EQ(get_dhcp_state(0), DHCP_IDLE);
  EXPECT_EQ(Block(0).ipcp->state, IPCP_DOWN);
  EXPECT_FALSE(PPP_ip_connected(leased.data()));
  EXPECT_EQ(Block(0).state, PPP_CLOSING);
  auto out = Read(PortAt(0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), CP_TERMINATE_REQUEST);
  EXPECT_TRUE(traces.Contains("DHCP_Callback: lease of the peer's address ended, conn index = 0x0"));
  EXPECT_EQ(server->Received(7), 0);
}

TEST_F(DhcpLeaseTest, ALeaseTooShortToRenewEndsInsteadOfRenewingWithoutEnd) {
  // T1 of half a second rounds to 0: renewing at once, and at once again
  // after each ACK, would never let time move on.
  DhcpServer::Config config;
  config.leaseSeconds = 1;
  Lease(config);
  Tick(350);
  EXPECT_EQ(Requests(*server, times, 2).size(), 2u);  // a renewal and a rebinding at 1 s, both too late
  EXPECT_EQ(get_dhcp_state(0), DHCP_IDLE);
  EXPECT_EQ(Block(0).ipcp->state, IPCP_DOWN);
}

TEST_F(DhcpLeaseTest, NakToARenewalEndsTheLease) {
  DhcpServer::Config config;
  config.leaseSeconds = 100;
  Lease(config);
  server->SetNak(true);
  Tick(5001);
  EXPECT_EQ(server->Sent(6), 1);
  EXPECT_EQ(get_dhcp_state(0), DHCP_IDLE);
  EXPECT_EQ(Block(0).ipcp->state, IPCP_DOWN);
  EXPECT_EQ(Block(0).state, PPP_CLOSING);
}

TEST_F(DhcpTest, EachLinkHasItsOwnExchangeAndReleasesOnlyItsLease) {
  calls.clear();
  DhcpServer server(host);
  server.SetSilent(true);
  const uint8_t hwB[6] = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  Begin(kHw, 0, &pppConnectionArray[0]);
  Begin(hwB, 1, &pppConnectionArray[1]);
  ASSERT_EQ(server.Messages().size(), 2u);
  EXPECT_NE(Get32(server.Messages()[0].data() + 32), Get32(server.Messages()[1].data() + 32));
  EXPECT_EQ(get_dhcp_state(0), DHCP_SELECTING);
  EXPECT_EQ(get_dhcp_state(1), DHCP_SELECTING);

  // Both retry on their own timers and both are answered.
  server.SetSilent(false);
  Tick(3000);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].address, calls[1].address);
  EXPECT_NE(calls[0].context, calls[1].context);
  EXPECT_EQ(server.Leases().size(), 2u);

  // One link going down releases its own lease and leaves the other's.
  host.Serialized([] { dhcp_stop(0); });
  EXPECT_EQ(server.Received(7), 1);
  ASSERT_EQ(server.Leases().size(), 1u);
  EXPECT_EQ(server.Leases().begin()->first, (std::array<uint8_t, 6>{0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
  EXPECT_EQ(get_dhcp_state(1), DHCP_BOUND);

  // A link that holds no lease releases nothing.
  server.SetSilent(true);
  Begin(kHw, 0, &pppConnectionArray[0]);
  host.Serialized([] { dhcp_stop(0); });
  EXPECT_EQ(server.Received(7), 1);
  EXPECT_EQ(get_dhcp_state(0), DHCP_IDLE);
  EXPECT_EQ(get_dhcp_state(1), DHCP_BOUND);
}

}  // namespace
}  // namespace nemora::testing
