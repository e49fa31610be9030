// A small DHCP server on the protocol side of the NDIS wrapper: it reads
// the DHCP requests a miniport indicates (UDP to port 67), leases
// addresses from a pool and sends OFFER and ACK frames back into the
// miniport's send handler, as a LAN server reached through the local
// stack would.  A REQUEST must be of one of RFC 2131's forms: answering an
// offer (ciaddr 0, options 50 and 54 naming the lease and this server) or
// renewing a lease (ciaddr set); anything else is refused with a NAK.
// Tests can make it silent, refuse everything, or spoil its transaction ids.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include <suite/ndis_host.h>

namespace kestrin_emu {

using Ip4 = std::array<uint8_t, 4>;

class DhcpServer {
 public:
  struct Config {
    Ip4 server{192, 168, 50, 1};
    Ip4 firstAddress{192, 168, 50, 100};
    Ip4 mask{255, 255, 255, 0};
    Ip4 router{192, 168, 50, 1};
    Ip4 dns{192, 168, 50, 53};
    uint32_t leaseSeconds = 3600;
    uint32_t renewalSeconds = 0;   // option 58; 0: not sent
    uint32_t rebindingSeconds = 0;  // option 59; 0: not sent
  };

  // Listens on the host's indications (replacing any other listener).
  DhcpServer(suite::ndis::MiniportHost& host, Config config);
  DhcpServer(suite::ndis::MiniportHost& host) : DhcpServer(host, Config{}) {}

  void SetSilent(bool silent) { silent_ = silent; }
  void SetWrongXid(bool wrong) { wrongXid_ = wrong; }
  // Every REQUEST is answered with a NAK.
  void SetNak(bool nak) { nak_ = nak; }

  // What it received, by message type (1 DISCOVER, 3 REQUEST, 7 RELEASE),
  // and what it sent (2 OFFER, 5 ACK, 6 NAK).
  int Received(uint8_t type) const;
  int Sent(uint8_t type) const;
  // The raw IP datagrams of every DHCP message it received.
  const std::vector<std::vector<uint8_t>>& Messages() const { return messages_; }
  // The address leased to a client hardware address, if any.
  std::map<std::array<uint8_t, 6>, Ip4> Leases() const { return leases_; }

  // Handles one indicated frame; public so that a host can chain listeners.
  void OnFrame(const suite::ndis::IndicatedFrame& frame);

 private:
  void Reply(const std::vector<uint8_t>& request, const uint8_t* adapterMac, uint8_t type, const Ip4& yiaddr);

  suite::ndis::MiniportHost& host_;
  Config config_;
  bool silent_ = false;
  bool wrongXid_ = false;
  bool nak_ = false;
  std::map<uint8_t, int> received_;
  std::map<uint8_t, int> sent_;
  std::vector<std::vector<uint8_t>> messages_;
  std::map<std::array<uint8_t, 6>, Ip4> leases_;
  int next_ = 0;
};

// Internet checksum of `data` (RFC 1071), `sum` carried in.
uint16_t InternetChecksum(const uint8_t* data, size_t n, uint32_t sum = 0);

}  // namespace kestrin_emu
