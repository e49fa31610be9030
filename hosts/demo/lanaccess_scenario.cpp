// The LAN access server's scenario: a peer dials in on the emulated stack,
// negotiates LCP and IPCP, gets its address from the DHCP server on the
// LAN side, and a ping crosses the adapter both ways.
#include <cstdio>
#include <cstring>
#include <functional>

#include <kestrin_emu/dhcp_server.h>
#include <kestrin_emu/emulator.h>
#include <kestrin_emu/ppp_peer.h>
#include <suite/clock.h>
#include <suite/ndis_host.h>

#include "scenario.h"

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT, PUNICODE_STRING);

namespace {

using kestrin_emu::Bytes;

uint16_t Checksum(const uint8_t* p, size_t n) { return kestrin_emu::InternetChecksum(p, n); }

Bytes Echo(uint8_t type, const std::array<uint8_t, 4>& from, const std::array<uint8_t, 4>& to) {
  Bytes ip(28 + 4, 0);
  ip[0] = 0x45;
  ip[3] = static_cast<uint8_t>(ip.size());
  ip[8] = 64;
  ip[9] = 1;  // ICMP
  std::memcpy(ip.data() + 12, from.data(), 4);
  std::memcpy(ip.data() + 16, to.data(), 4);
  const uint16_t h = Checksum(ip.data(), 20);
  ip[10] = static_cast<uint8_t>(h >> 8), ip[11] = static_cast<uint8_t>(h);
  ip[20] = type;
  std::memcpy(ip.data() + 24, "\x00\x07\x00\x01ping", 8);
  const uint16_t c = Checksum(ip.data() + 20, 12);
  ip[22] = static_cast<uint8_t>(c >> 8), ip[23] = static_cast<uint8_t>(c);
  return ip;
}

// Runs until `done` holds: moving virtual time, or polling in wall time.
bool WaitFor(const std::function<bool()>& done, uint64_t limitMs) {
  if (suite::clock::IsVirtual()) return suite::clock::RunUntil(done, limitMs);
  for (uint64_t start = suite::clock::Now(); suite::clock::Now() - start < limitMs; Sleep(10))
    if (done()) return true;
  return done();
}

std::string Dotted(const std::array<uint8_t, 4>& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return text;
}

}  // namespace

SUITE_DEMO_SCENARIO("lanaccess-dial-in", "A Bluetooth peer dials the LAN access server and pings the LAN") {
  kestrin_emu::Emulator stack;
  stack.SetMaxConnections(1);
  suite::ndis::MiniportHost host;
  out.Step("The driver loads and the adapter starts");
  if (host.StartDriver(DriverEntry) != STATUS_SUCCESS || host.Initialize() != NDIS_STATUS_SUCCESS) {
    out.Say("the adapter did not start");
    return false;
  }
  out.Sayf("one RFCOMM server port \"Network Access\" is offered (handle 0x%x)", stack.Ports().at(0));

  kestrin_emu::DhcpServer server(host);
  const std::array<uint8_t, 4> lanHost{192, 168, 50, 1};
  // The LAN host answers pings sent to it through the adapter.
  int pingsSeen = 0;
  host.OnReceive([&](const suite::ndis::IndicatedFrame& frame) {
    server.OnFrame(frame);
    const Bytes& ip = frame.lookahead;
    if (ip.size() >= 28 && ip[9] == 1 && ip[20] == 8 && std::memcmp(ip.data() + 16, lanHost.data(), 4) == 0) {
      ++pingsSeen;
      std::array<uint8_t, 4> from;
      std::memcpy(from.data(), ip.data() + 12, 4);
      Bytes reply(14, 0);
      std::memcpy(reply.data(), frame.header.data() + 6, 6);
      std::memcpy(reply.data() + 6, frame.header.data(), 6);
      reply[12] = 0x08;
      const Bytes echo = Echo(0, lanHost, from);
      reply.insert(reply.end(), echo.begin(), echo.end());
      host.Send(reply);
    }
  });

  out.Step("A peer connects, raises DTR and negotiates LCP and IPCP");
  kestrin_emu::ScriptedPeer peer(stack, stack.Ports().at(0), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  peer.Dial();
  const bool open = WaitFor(
      [&] {
        peer.Pump();
        return peer.IpcpOpen();
      },
      60000);
  if (!open) {
    out.Say("IPCP did not open");
    return false;
  }
  out.Sayf("the DHCP server saw %d DISCOVER and %d REQUEST", server.Received(1), server.Received(3));
  out.Sayf("the peer was given %s with DNS server %s after %d IPCP requests", Dotted(peer.Address4()).c_str(),
           Dotted(peer.Dns()).c_str(), peer.IpcpRequestsSent());

  out.Step("The peer pings the LAN host and the answer comes back");
  peer.SendIp(Echo(8, peer.Address4(), lanHost));
  std::vector<Bytes> replies;
  WaitFor(
      [&] {
        peer.Pump();
        for (auto& p : peer.TakeIpPackets()) replies.push_back(p);
        return !replies.empty();
      },
      1000);
  out.Sayf("echo requests at the LAN host: %d, echo replies at the peer: %zu", pingsSeen, replies.size());
  const bool ok = pingsSeen == 1 && replies.size() == 1 && replies[0][20] == 0;

  out.Step("The peer hangs up");
  peer.Hangup();
  WaitFor([] { return false; }, 20);
  out.Sayf("leases left on the server: %zu", server.Leases().size());
  host.Halt();
  return ok;
}
