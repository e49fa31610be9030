// The protocol-side DHCP server.
#include "kestrin_emu/dhcp_server.h"

#include <cstring>
#include <optional>

namespace kestrin_emu {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

constexpr size_t kOptions = 20 + 8 + 236;

}  // namespace

uint16_t InternetChecksum(const uint8_t* data, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += Get16(data + i);
  if (n & 1) sum += static_cast<uint32_t>(data[n - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

DhcpServer::DhcpServer(suite::ndis::MiniportHost& host, Config config) : host_(host), config_(config) {
  host_.OnReceive([this](const suite::ndis::IndicatedFrame& frame) { OnFrame(frame); });
}

int DhcpServer::Received(uint8_t type) const {
  auto it = received_.find(type);
  return it == received_.end() ? 0 : it->second;
}

int DhcpServer::Sent(uint8_t type) const {
  auto it = sent_.find(type);
  return it == sent_.end() ? 0 : it->second;
}

void DhcpServer::OnFrame(const suite::ndis::IndicatedFrame& frame) {
  const auto& ip = frame.lookahead;
  if (frame.header.size() != 14 || Get16(frame.header.data() + 12) != 0x0800) return;
  if (ip.size() < kOptions + 4 || ip[9] != 17 || Get16(ip.data() + 22) != 67) return;
  if (std::memcmp(ip.data() + kOptions, "\x63\x82\x53\x63", 4) != 0) return;
  uint8_t type = 0;
  std::optional<Ip4> requested, serverId;
  for (size_t at = kOptions + 4; at + 1 < ip.size() && ip[at] != 255;) {
    if (ip[at] == 0) {
      ++at;
      continue;
    }
    const size_t length = ip[at + 1];
    if (at + 2 + length > ip.size()) break;
    if (ip[at] == 53 && length == 1) type = ip[at + 2];
    Ip4 value;
    if (length == 4) std::memcpy(value.data(), ip.data() + at + 2, 4);
    if (ip[at] == 50 && length == 4) requested = value;
    if (ip[at] == 54 && length == 4) serverId = value;
    at += 2u + length;
  }
  ++received_[type];
  messages_.push_back(ip);
  std::array<uint8_t, 6> chaddr;
  std::memcpy(chaddr.data(), ip.data() + 28 + 28, 6);
  if (type == 7) {
    leases_.erase(chaddr);
    return;
  }
  if (silent_ || (type != 1 && type != 3)) return;
  auto lease = leases_.find(chaddr);
  if (lease == leases_.end()) {
    if (type == 3) {  // nothing offered to this client
      Reply(ip, frame.header.data(), 6, Ip4{});
      return;
    }
    Ip4 address = config_.firstAddress;
    address[3] = static_cast<uint8_t>(address[3] + next_++);
    lease = leases_.emplace(chaddr, address).first;
  }
  if (type == 3) {
    Ip4 ciaddr;
    std::memcpy(ciaddr.data(), ip.data() + 28 + 12, 4);
    const bool selecting = ciaddr == Ip4{};
    const bool good = selecting ? requested == lease->second && serverId == config_.server
                                : ciaddr == lease->second && !requested && !serverId;
    if (nak_ || !good) {
      Reply(ip, frame.header.data(), 6, Ip4{});
      return;
    }
  }
  Reply(ip, frame.header.data(), type == 1 ? 2 : 5, lease->second);
}

void DhcpServer::Reply(const std::vector<uint8_t>& request, const uint8_t* adapterMac, uint8_t type,
                       const Ip4& yiaddr) {
  std::vector<uint8_t> bootp(236, 0);
  bootp[0] = 2;  // BOOTREPLY
  bootp[1] = 1;
  bootp[2] = 6;
  std::memcpy(bootp.data() + 4, request.data() + 28 + 4, 4);  // xid
  if (wrongXid_) bootp[7] ^= 0x5A;
  std::memcpy(bootp.data() + 16, yiaddr.data(), 4);
  std::memcpy(bootp.data() + 20, config_.server.data(), 4);
  std::memcpy(bootp.data() + 28, request.data() + 28 + 28, 16);  // chaddr
  ++sent_[type];
  std::vector<uint8_t> options{99, 130, 83, 99, 53, 1, type, 54, 4};
  options.insert(options.end(), config_.server.begin(), config_.server.end());
  auto seconds = [&](uint8_t code, uint32_t v) {
    options.insert(options.end(), {code, 4, static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                   static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  };
  if (type == 6) {  // a NAK carries nothing else
    options.push_back(255);
  } else {
    seconds(51, config_.leaseSeconds);
    if (config_.renewalSeconds) seconds(58, config_.renewalSeconds);
    if (config_.rebindingSeconds) seconds(59, config_.rebindingSeconds);
  }
  if (type != 6) options.insert(options.end(), {1, 4});
  if (type != 6) {
    options.insert(options.end(), config_.mask.begin(), config_.mask.end());
    options.insert(options.end(), {3, 4});
    options.insert(options.end(), config_.router.begin(), config_.router.end());
    options.insert(options.end(), {6, 4});
    options.insert(options.end(), config_.dns.begin(), config_.dns.end());
    options.push_back(255);
  }
  bootp.insert(bootp.end(), options.begin(), options.end());

  const size_t udpLength = 8 + bootp.size();
  std::vector<uint8_t> frame(14 + 20 + udpLength, 0);
  uint8_t* eth = frame.data();
  std::memset(eth, 0xFF, 6);  // broadcast: the client has no address yet
  // Sent by the local stack on the adapter, so from the adapter's MAC
  // (where the request was addressed to).
  std::memcpy(eth + 6, adapterMac, 6);
  Put16(eth + 12, 0x0800);
  uint8_t* ip = eth + 14;
  ip[0] = 0x45;
  Put16(ip + 2, static_cast<uint16_t>(20 + udpLength));
  ip[8] = 64;
  ip[9] = 17;
  std::memcpy(ip + 12, config_.server.data(), 4);
  std::memset(ip + 16, 0xFF, 4);
  Put16(ip + 10, InternetChecksum(ip, 20));
  uint8_t* udp = ip + 20;
  Put16(udp, 67);
  Put16(udp + 2, 68);
  Put16(udp + 4, static_cast<uint16_t>(udpLength));
  std::memcpy(udp + 8, bootp.data(), bootp.size());
  uint8_t pseudo[12];
  std::memcpy(pseudo, ip + 12, 8);
  pseudo[8] = 0;
  pseudo[9] = 17;
  Put16(pseudo + 10, static_cast<uint16_t>(udpLength));
  uint32_t sum = 0;
  for (size_t i = 0; i < 12; i += 2) sum += Get16(pseudo + i);
  uint16_t check = InternetChecksum(udp, udpLength, sum);
  Put16(udp + 6, check == 0 ? 0xFFFF : check);
  host_.Send(frame);
}

}  // namespace kestrin_emu
