// nemora-pty-host: the driver in wall-clock mode behind the in-memory NDIS
// wrapper, one server port of the emulated stack offered as a
// pseudo-terminal for a real PPP client, a DHCP server on the protocol side
// and a LAN host (the server's address) that answers pings.
//
//   nemora-pty-host SECONDS
//
// Prints "PTY <path>" once the port is ready, then one line per event, and
// exits after SECONDS (or when stdin closes).
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <kestrin_emu/dhcp_server.h>
#include <kestrin_emu/emulator.h>
#include <kestrin_emu/pty_port.h>
#include <suite/clock.h>
#include <suite/ndis_host.h>

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT, PUNICODE_STRING);

namespace {

using Bytes = std::vector<uint8_t>;

void PutChecksum(uint8_t* at, const uint8_t* data, size_t n) {
  const uint16_t c = kestrin_emu::InternetChecksum(data, n);
  at[0] = static_cast<uint8_t>(c >> 8);
  at[1] = static_cast<uint8_t>(c);
}

}  // namespace

int main(int argc, char** argv) {
  suite::clock::SetMode(suite::clock::Mode::wall);
  suite::clock::AdoptCurrentThread();
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  kestrin_emu::Emulator stack;
  stack.SetMaxConnections(1);
  suite::ndis::MiniportHost host;
  if (host.StartDriver(DriverEntry) != STATUS_SUCCESS || host.Initialize() != NDIS_STATUS_SUCCESS) {
    std::printf("ERROR adapter did not start\n");
    return 1;
  }
  const uint16_t port = stack.Ports().at(0);
  kestrin_emu::PtyPort pty(stack, port);
  if (!pty.ok()) {
    std::printf("ERROR no pseudo-terminal\n");
    return 1;
  }

  kestrin_emu::DhcpServer::Config config;
  kestrin_emu::DhcpServer server(host, config);
  int echoes = 0;
  host.OnReceive([&](const suite::ndis::IndicatedFrame& frame) {
    server.OnFrame(frame);
    const Bytes& ip = frame.lookahead;
    if (ip.size() >= 28 && ip[0] == 0x45 && ip[9] == 1 && ip[20] == 8 &&
        std::memcmp(ip.data() + 16, config.server.data(), 4) == 0) {
      // An echo request for the LAN host: the reply goes back through the adapter.
      const size_t total = std::min<size_t>(ip.size(), static_cast<size_t>(ip[2] << 8 | ip[3]));
      Bytes reply(14 + total, 0);
      std::memcpy(reply.data(), frame.header.data() + 6, 6);
      std::memcpy(reply.data() + 6, frame.header.data(), 6);
      reply[12] = 0x08;
      uint8_t* r = reply.data() + 14;
      std::memcpy(r, ip.data(), total);
      std::memcpy(r + 12, ip.data() + 16, 4);
      std::memcpy(r + 16, ip.data() + 12, 4);
      r[8] = 64;
      r[10] = r[11] = 0;
      PutChecksum(r + 10, r, 20);
      r[20] = 0;  // echo reply
      r[22] = r[23] = 0;
      PutChecksum(r + 22, r + 20, total - 20);
      ++echoes;
      std::printf("ECHO request %d from %d.%d.%d.%d answered\n", echoes, ip[12], ip[13], ip[14], ip[15]);
      host.Send(reply);
    }
  });

  // The peer is connected and DTR/DSR is on from the start, as when a
  // client has dialled the RFCOMM port; the terminal carries its bytes.
  stack.ConnectPeer(port, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  stack.SetModem(port, true);
  std::printf("PTY %s\n", pty.path().c_str());

  size_t leases = 0;
  for (int tenth = 0; tenth < seconds * 10; ++tenth) {
    {
      suite::clock::BlockingRegion blocked;
      pollfd in{0, POLLIN, 0};
      if (poll(&in, 1, 100) > 0) {
        char c;
        if (read(0, &c, 1) <= 0) break;
      }
    }
    if (server.Leases().size() != leases) {
      leases = server.Leases().size();
      for (const auto& [hw, ip] : server.Leases())
        std::printf("DHCP leased %d.%d.%d.%d\n", ip[0], ip[1], ip[2], ip[3]);
    }
  }
  std::printf("BYTES in %zu out %zu, echoes %d\n", pty.bytesIn(), pty.bytesOut(), echoes);
  host.Halt();
  return 0;
}
