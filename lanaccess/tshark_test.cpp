// What the driver puts on the wire, read by tshark (a dissector nobody
// here wrote): its LCP and IPCP packets, and its DHCP messages with their
// IP and UDP checksums.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "run_command.h"
#include "test_fixture.h"

namespace nemora::testing {
namespace {

class TsharkTest : public DriverTest {
 protected:
  void SetUp() override {
    Start(1);
    server = std::make_unique<kestrin_emu::DhcpServer>(host);
    peer = std::make_unique<kestrin_emu::ScriptedPeer>(stack, PortAt(0), kPeerA);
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
  std::unique_ptr<kestrin_emu::DhcpServer> server;
  std::unique_ptr<kestrin_emu::ScriptedPeer> peer;
};

void WritePcap(const std::string& path, uint32_t linkType, const std::vector<Bytes>& packets) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  u32(0xA1B2C3D4);
  u16(2);
  u16(4);
  u32(0);
  u32(0);
  u32(65535);
  u32(linkType);
  uint32_t t = 1;
  for (const auto& p : packets) {
    u32(t++);
    u32(0);
    u32(static_cast<uint32_t>(p.size()));
    u32(static_cast<uint32_t>(p.size()));
    out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
  }
}

std::string Shell(const std::string& command) { return suite::test::RunCommand(command + " 2>/dev/null"); }

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST_F(TsharkTest, ReadsValidLcpIpcpAndDhcp) {
  ASSERT_EQ(std::system("command -v tshark > /dev/null"), 0) << "tshark is a listed dependency";
  kestrin_emu::PppDeframer wire;
  stack.OnWrite(PortAt(0), [&](std::span<const uint8_t> bytes) { wire.Feed(bytes); });
  Connect();
  peer->Hangup();
  Tick(2);
  std::vector<Bytes> ppp;
  for (const auto& raw : wire.RawFrames()) ppp.emplace_back(raw.begin(), raw.end() - 2);  // without the FCS
  std::vector<Bytes> dhcpFrames;
  for (const auto& m : server->Messages()) {
    Bytes frame(14, 0);
    std::memcpy(frame.data() + 6, kPeerMac.data(), 6);
    frame[12] = 0x08;
    frame.insert(frame.end(), m.begin(), m.end());
    dhcpFrames.push_back(frame);
  }
  ASSERT_GE(dhcpFrames.size(), 3u);  // DISCOVER, REQUEST, then RELEASE (IPCP down and link clean-up each send one)
  const std::string dir = std::getenv("SUITE_TEST_DIR");
  WritePcap(dir + "/ppp.pcap", 9, ppp);  // LINKTYPE_PPP
  WritePcap(dir + "/dhcp.pcap", 1, dhcpFrames);

  const std::string tshark = "tshark -n -o ip.check_checksum:TRUE -o udp.check_checksum:TRUE -r ";
  const std::string bad = Shell(tshark + dir + "/ppp.pcap -Y '_ws.malformed || _ws.expert.severity >= warning'");
  EXPECT_EQ(bad, "") << bad;
  const std::string lcp = Shell(tshark + dir + "/ppp.pcap -Y 'lcp' -T fields -e ppp.code");
  const std::string ipcp = Shell(tshark + dir + "/ppp.pcap -Y 'ipcp' -T fields -e ppp.code");
  EXPECT_GE(Lines(lcp), 3u) << lcp;   // request, ack, the second request
  EXPECT_NE(lcp.find("1\n"), std::string::npos) << lcp;
  EXPECT_NE(lcp.find("2\n"), std::string::npos) << lcp;
  EXPECT_NE(ipcp.find("3\n"), std::string::npos) << ipcp;  // the Nak with address and DNS
  const std::string nak =
      Shell(tshark + dir + "/ppp.pcap -Y 'ipcp && ppp.code == 3' -T fields -e ipcp.opt.ip_address -e ipcp.opt.pri_dns_address");
  EXPECT_NE(nak.find("192.168.50.100\t192.168.50.53"), std::string::npos) << nak;

  const std::string dhcpBad = Shell(tshark + dir + "/dhcp.pcap -Y '_ws.malformed || _ws.expert.severity >= warning'");
  EXPECT_EQ(dhcpBad, "") << dhcpBad;
  const std::string good = Shell(tshark + dir +
                               "/dhcp.pcap -Y 'dhcp && ip.checksum.status == 1 && udp.checksum.status == 1' "
                               "-T fields -e dhcp.option.dhcp -e dhcp.hw.mac_addr");
  EXPECT_EQ(Lines(good), dhcpFrames.size()) << good;
  EXPECT_EQ(Lines(Shell(tshark + dir + "/ppp.pcap")), ppp.size());  // every frame read
  EXPECT_NE(good.find("1\t00:11:22:33:44:55,00:11:22:33:44:55"), std::string::npos) << good;  // chaddr, option 61
  EXPECT_NE(good.find("7\t00:11:22:33:44:55,00:11:22:33:44:55"), std::string::npos) << good;
  EXPECT_NE(good.find("3\t00:11:22:33:44:55,00:11:22:33:44:55"), std::string::npos) << good;
}

}  // namespace
}  // namespace nemora::testing
