// The DHCP clients that lease LAN addresses for the peers, one per link:
// DISCOVER, REQUEST and RELEASE built byte for byte (IP and UDP checksums
// included) and indicated to the local stack as frames from the peer MAC,
// the servers' answers, the options walk, the retry timers and the lease's
// renewal at T1 and rebinding at T2.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {

DhcpClient dhcp[kMaxConnections];

namespace {

uint16_t next_ip_id;

// Ethernet, IP, UDP, BOOTP and options; the spare room takes the UDP
// checksum's pad byte.  One buffer will do: a message is indicated and
// done with before the next is built.
uint8_t g_message[kDhcpMessageBuffer];

constexpr size_t kIpAt = kEthHeader;
constexpr size_t kUdpAt = kIpAt + kIpHeader;
constexpr size_t kBootpAt = kUdpAt + kUdpHeader;
constexpr size_t kOptionsAt = kBootpAt + kBootpFixed;
constexpr size_t kChaddrInIp = kIpHeader + kUdpHeader + 28;
constexpr uint32_t kBroadcast = 0xFFFFFFFF;

struct Addresses {
  uint32_t ciaddr, ipSource, ipDestination;
};

size_t PutOption(uint8_t* at, uint8_t code, const void* value, size_t length) {
  at[0] = code;
  at[1] = static_cast<uint8_t>(length);
  std::memcpy(at + 2, value, length);
  return length + 2;
}

size_t PutAddressOption(uint8_t* at, uint8_t code, uint32_t address) {
  uint8_t value[4];
  Put32(value, address);
  return PutOption(at, code, value, 4);
}

size_t PutClientId(uint8_t* at, const DhcpClient& c) {
  uint8_t id[7] = {1};
  std::memcpy(id + 1, c.hardwareAddress, 6);
  return PutOption(at, DHCP_OPT_CLIENT_ID, id, sizeof id);
}

size_t PutHostName(uint8_t* at, const DhcpClient& c) {
  const size_t length = strnlen(c.hostName, kDhcpHostNameSize - 1) + 1;  // with its NUL
  return PutOption(at, DHCP_OPT_HOST_NAME, c.hostName, length);
}

// Builds one message in g_message; returns the IP datagram's length.  A
// client fills in only ciaddr of the four addresses.
size_t BuildMessage(const DhcpClient& c, uint8_t type, uint16_t seconds, const Addresses& a) {
  uint8_t* buffer = g_message;
  std::memset(buffer, 0, kDhcpMessageBuffer);
  uint8_t* bootp = buffer + kBootpAt;
  bootp[0] = 1;  // BOOTREQUEST
  bootp[1] = 1;  // Ethernet
  bootp[2] = 6;
  bootp[3] = 0;
  Put32(bootp + 4, c.xid);
  Put16(bootp + 8, seconds);
  Put16(bootp + 10, 0);
  Put32(bootp + 12, a.ciaddr);
  std::memcpy(bootp + 28, c.hardwareAddress, 6);  // then 10 zero bytes, sname and file

  uint8_t* o = buffer + kOptionsAt;
  std::memcpy(o, kMagicCookie.data(), 4);
  o += 4;
  o += PutOption(o, DHCP_OPT_MESSAGE_TYPE, &type, 1);
  o += PutClientId(o, c);
  // Only the REQUEST answering an offer names the address and the server;
  // a renewal or rebinding names its address in ciaddr instead.
  if (type == DHCPREQUEST && a.ciaddr == 0) {
    o += PutAddressOption(o, DHCP_OPT_REQUESTED_IP, c.offered);
    o += PutAddressOption(o, DHCP_OPT_SERVER_ID, c.serverId);
  }
  if (type == DHCPRELEASE) o += PutAddressOption(o, DHCP_OPT_SERVER_ID, c.serverId);
  if (type != DHCPRELEASE) {
    o += PutHostName(o, c);
    o += PutOption(o, DHCP_OPT_PARAMETERS, kDhcpParameterList.data(), kDhcpParameterList.size());
  }
  *o++ = DHCP_OPT_END;
  const size_t udpLength = static_cast<size_t>(o - (buffer + kUdpAt));
  const size_t ipLength = kIpHeader + udpLength;

  uint8_t* ip = buffer + kIpAt;
  ip[0] = 0x45;
  ip[1] = 0;
  Put16(ip + 2, static_cast<uint16_t>(ipLength));
  Put16(ip + 4, next_ip_id++);
  Put16(ip + 6, 0);
  ip[8] = 255;
  ip[9] = kIpProtoUdp;
  Put32(ip + 12, a.ipSource);
  Put32(ip + 16, a.ipDestination);
  Put16(ip + 10, calc_ip_checksum(ip, kIpHeader));

  uint8_t* udp = buffer + kUdpAt;
  Put16(udp, kBootpClientPort);
  Put16(udp + 2, kBootpServerPort);
  Put16(udp + 4, static_cast<uint16_t>(udpLength));
  Put16(udp + 6, calc_udp_checksum(udp, udpLength, ip + 12, ip + 16));
  return ipLength;
}

void dhcp_send_eth_frame(size_t ipLength) {
  NemoraAdapter* adapter = CurrentAdapter();
  if (!adapter) return;
  uint8_t* buffer = g_message;
  PPPTrace(kTraceInfo, "DHCP send: %zu", ipLength);
  PPPDataTrace(kTraceData, buffer, kDhcpTraceBytes);
  std::memcpy(buffer, adapter->currentMac, 6);
  std::memcpy(buffer + 6, adapter->peerMac, 6);
  Put16(buffer + 12, kEtherTypeIp);
  NemoraIndicateReceive(adapter, buffer, buffer + kIpAt, static_cast<UINT>(ipLength));
}

void dhcp_send_discover(const DhcpClient& c) {
  dhcp_send_eth_frame(BuildMessage(c, DHCPDISCOVER, c.seconds, {0, 0, kBroadcast}));
}

// The REQUEST of each state: for an offer, broadcast from 0.0.0.0; a
// renewal, to the leasing server from the leased address; a rebinding, to
// every server from the leased address.
void dhcp_send_request(const DhcpClient& c) {
  Addresses a{0, 0, kBroadcast};
  if (c.state == DHCP_RENEWING) a = {c.offered, c.offered, c.serverId};
  if (c.state == DHCP_REBINDING) a = {c.offered, c.offered, kBroadcast};
  dhcp_send_eth_frame(BuildMessage(c, DHCPREQUEST, c.seconds, a));
}

void dhcp_send_release(const DhcpClient& c) {
  dhcp_send_eth_frame(BuildMessage(c, DHCPRELEASE, 0, {c.offered, c.offered, c.serverId}));
}

uint32_t SumWords(const uint8_t* data, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += Get16(data + i);
  return sum;
}

uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}


// Waits `seconds` on the link's timer, chaining timers for long waits.
void Wait(DhcpClient& c, uint32_t seconds) {
  const uint32_t now = std::min(seconds, kDhcpLongestTimerSeconds);
  c.waitLeft = seconds - now;
  NdisMSetTimer(&c.timer, now * 1000u);
}

// While renewing or rebinding a REQUEST goes again after half the time left
// in the phase, but at least a minute apart (and never past the phase).
void WaitToRetransmit(DhcpClient& c) {
  const uint32_t wait = std::min(std::max(c.phaseLeft / 2, kDhcpMinRetransmitSeconds), c.phaseLeft);
  c.phaseLeft -= wait;
  c.seconds = static_cast<uint16_t>(std::min<uint32_t>(c.seconds + wait, 0xFFFF));  // for the next REQUEST
  Wait(c, wait);
}

void Cancel(DhcpClient& c) {
  BOOLEAN cancelled;
  NdisMCancelTimer(&c.timer, &cancelled);
  c.waitLeft = 0;
}

// The link's address is given up: told to its IPCP (address 0).
void EndLease(DhcpClient& c, const char* why) {
  PPPTrace(kTraceInfo, "DHCP lease of 0x%x ended on conn index = 0x%x: %s", c.offered, c.link, why);
  Cancel(c);
  c.state = DHCP_IDLE;
  c.offered = 0;
  if (c.callback) c.callback(0, 0, c.context);
}

void DhcpTimeout(PVOID, PVOID context, PVOID, PVOID) {
  DhcpClient& c = *static_cast<DhcpClient*>(context);
  if (c.waitLeft) {
    Wait(c, c.waitLeft);
    return;
  }
  switch (c.state) {
    case DHCP_SELECTING:
    case DHCP_REQUESTING:
      PPPTrace(kTraceInfo, "DHCP Timeout");
      if (--c.retries == 0) {
        PPPTrace(kTraceInfo, "DHCP Last timeout");
        c.state = DHCP_SELECTING;
        Cancel(c);
        if (c.callback) c.callback(0, 0, c.context);
        return;
      }
      PPPTrace(kTraceInfo, "DHCP Retry state :%d", c.state);
      NdisMSetTimer(&c.timer, kDhcpRetryTimeoutMs);
      c.seconds = static_cast<uint16_t>(c.seconds + kDhcpSecondsStep);
      if (c.state == DHCP_SELECTING) dhcp_send_discover(c);
      if (c.state == DHCP_REQUESTING) dhcp_send_request(c);
      return;
    case DHCP_BOUND:
      PPPTrace(kTraceInfo, "DHCP renewing 0x%x on conn index = 0x%x", c.offered, c.link);
      c.state = DHCP_RENEWING;
      c.seconds = 0;
      c.phaseLeft = c.t2 - c.t1;
      dhcp_send_request(c);
      WaitToRetransmit(c);
      return;
    case DHCP_RENEWING:
    case DHCP_REBINDING:
      if (c.phaseLeft == 0) {
        if (c.state == DHCP_REBINDING) {
          EndLease(c, "not renewed");
          return;
        }
        PPPTrace(kTraceInfo, "DHCP rebinding 0x%x on conn index = 0x%x", c.offered, c.link);
        c.state = DHCP_REBINDING;
        c.phaseLeft = c.lease - c.t2;
      }
      dhcp_send_request(c);
      WaitToRetransmit(c);
      return;
    default:
      return;
  }
}

// Keeps the lease an ACK gives and waits for T1.  T1 and T2 default to
// half and seven eighths of the lease, and are mended when out of order.
void Bind(DhcpClient& c, const DhcpAnswer& a) {
  Cancel(c);
  c.state = DHCP_BOUND;
  c.lease = a.lease;
  c.t1 = a.t1 ? a.t1 : a.lease / 2;
  c.t2 = a.t2 ? a.t2 : static_cast<uint32_t>(static_cast<uint64_t>(a.lease) * 7 / 8);
  if (c.t2 > c.lease) c.t2 = static_cast<uint32_t>(static_cast<uint64_t>(a.lease) * 7 / 8);
  if (c.t1 > c.t2) c.t1 = std::min(a.lease / 2, c.t2);
  // A server that answers each renewal at once with a lease of a second
  // would otherwise have the link renew without end at one instant.
  c.t1 = std::max(c.t1, 1u);
  c.t2 = std::max(c.t2, c.t1);
  c.lease = std::max(c.lease, c.t2);
  PPPTrace(kTraceInfo, "DHCP lease of 0x%x on conn index = 0x%x: %u s, T1 %u s, T2 %u s", c.offered, c.link,
           c.lease, c.t1, c.t2);
  if (c.lease != kDhcpInfiniteLease) Wait(c, c.t1);
}

}  // namespace

uint16_t calc_ip_checksum(const uint8_t* header, size_t n) {
  uint8_t copy[60];
  std::memcpy(copy, header, n);
  copy[10] = copy[11] = 0;
  return Fold(SumWords(copy, n, 0));
}

uint16_t calc_udp_checksum(uint8_t* udp, size_t n, const uint8_t source[4], const uint8_t destination[4]) {
  uint32_t sum = Get16(source) + Get16(source + 2) + Get16(destination) + Get16(destination + 2);
  sum += kIpProtoUdp;
  sum += static_cast<uint32_t>(n);
  const uint16_t stored = Get16(udp + 6);
  Put16(udp + 6, 0);
  if (n & 1) udp[n] = 0;  // the pad byte after the data
  sum = SumWords(udp, n + (n & 1), sum);
  Put16(udp + 6, stored);
  const uint16_t result = Fold(sum);
  return result == 0 ? 0xFFFF : result;
}

void dhcp_init(NDIS_HANDLE adapterHandle) {
  for (uint8_t i = 0; i < kMaxConnections; ++i) {
    DhcpClient& c = dhcp[i];
    std::memset(&c, 0, sizeof c);
    c.link = i;
    c.xid = kDhcpTransactionId + (static_cast<uint32_t>(i) << 24);
    NdisMInitializeTimer(&c.timer, adapterHandle, DhcpTimeout, &c);
  }
}

void dhcp_exit() {
  // The timers belong to the adapter that goes away: nothing may use them after.
  for (uint8_t i = 0; i < kMaxConnections; ++i) {
    Cancel(dhcp[i]);
    std::memset(&dhcp[i], 0, sizeof dhcp[i]);
    dhcp[i].link = i;
  }
}

uint8_t get_dhcp_state(uint8_t link) { return link < kMaxConnections ? dhcp[link].state : uint8_t{DHCP_IDLE}; }

void dhcp_start(uint8_t link, const uint8_t hardwareAddress[6], const char* hostName, void* context,
                DhcpCallback callback) {
  if (link >= kMaxConnections || !CurrentAdapter()) return;  // no LAN to ask
  DhcpClient& c = dhcp[link];
  std::memcpy(c.hardwareAddress, hardwareAddress, 6);
  std::memset(c.hostName, 0, sizeof c.hostName);
  std::strncpy(c.hostName, hostName ? hostName : "", kDhcpHostNameSize - 1);
  c.seconds = 0;
  c.callback = callback;
  c.context = context;
  c.offered = c.server = c.relay = c.serverId = c.dns = c.subnetMask = 0;
  c.xid = ((kDhcpTransactionId + (static_cast<uint32_t>(link) << 24)) & 0xFF000000u) |
          ((kDhcpTransactionId + ++c.exchanges) & 0x00FFFFFFu);
  c.state = DHCP_SELECTING;
  c.waitLeft = 0;
  NdisMSetTimer(&c.timer, kDhcpFirstTimeoutMs);
  c.retries = kDhcpDiscoverRetries;
  dhcp_send_discover(c);
}

void dhcp_stop(uint8_t link) {
  if (link >= kMaxConnections) return;
  DhcpClient& c = dhcp[link];
  const bool holdsLease = c.state == DHCP_BOUND || c.state == DHCP_RENEWING || c.state == DHCP_REBINDING;
  if (holdsLease) dhcp_send_release(c);
  Cancel(c);
  c.callback = nullptr;
  c.context = nullptr;
  c.state = DHCP_IDLE;
  c.offered = 0;
}

uint8_t dhcp_process_options(DhcpAnswer* answer, const uint8_t* options, size_t n) {
  PPPTrace(kTraceData, "option len = 0x%zx", n);
  PPPDataTrace(kTraceData, options, n);
  size_t pos = 0;
  if (n >= 4 && std::memcmp(options, kMagicCookie.data(), 4) == 0) pos = 4;
  uint8_t type = 0;
  while (pos < n) {
    const uint8_t code = options[pos];
    if (code == DHCP_OPT_END) break;
    if (code == 0) {  // a pad byte has no length
      ++pos;
      continue;
    }
    if (n - pos < 2 || options[pos + 1] > n - pos - 2) return 0;  // runs past the message
    const uint8_t size = options[pos + 1];
    const uint8_t* value = options + pos + 2;
    PPPTrace(kTraceData, "code = 0x%x size = 0x%x", code, size);
    switch (code) {
      case DHCP_OPT_SUBNET:
        if (size != 4) return 0;
        answer->subnetMask = Get32(value);
        break;
      case DHCP_OPT_DNS:
        if (size < 4) return 0;
        answer->dns = Get32(value);
        break;
      case DHCP_OPT_MESSAGE_TYPE:
        if (size != 1) return 0;
        type = value[0];
        PPPTrace(kTraceData, "msg type = 0x%x", type);
        break;
      case DHCP_OPT_SERVER_ID:
        if (size != 4) return 0;
        answer->serverId = Get32(value);
        break;
      case DHCP_OPT_LEASE_TIME:
      case DHCP_OPT_RENEWAL_TIME:
      case DHCP_OPT_REBINDING_TIME:
        if (size != 4) return 0;
        (code == DHCP_OPT_LEASE_TIME ? answer->lease : code == DHCP_OPT_RENEWAL_TIME ? answer->t1 : answer->t2) =
            Get32(value);
        break;
      default:
        break;
    }
    pos += 2u + size;
  }
  return type;
}

void ReceiveDhcpAnswer(std::span<const uint8_t> datagram) { dhcp_process_frame(datagram.data(), datagram.size()); }

void dhcp_process_frame(const uint8_t* packet, size_t length) {
  // The options are looked for behind plain 20-byte IP and 8-byte UDP headers.
  if (length <= kDhcpOptionsOffset || packet[0] != 0x45 || packet[kIpHeader + kUdpHeader] != kBootReply) {
    PPPDiscard(kStatBadDhcp, "DHCP answer discarded: %zu bytes", length);
    return;
  }
  // The transaction identifier names the link; its hardware address must
  // be the link's peer too.
  const uint32_t xid = Get32(packet + 32);
  const uint8_t link = static_cast<uint8_t>((xid >> 24) - (kDhcpTransactionId >> 24));
  if (link >= kMaxConnections || dhcp[link].state == DHCP_IDLE || xid != dhcp[link].xid) {
    PPPTrace(kTraceInfo, "XID wrong discarded");
    return;
  }
  DhcpClient& c = dhcp[link];
  if (std::memcmp(packet + kChaddrInIp, c.hardwareAddress, 6) != 0) {
    PPPTrace(kTraceInfo, "DHCP answer for another client discarded");
    return;
  }
  DhcpAnswer a{};
  const uint8_t type = dhcp_process_options(&a, packet + kDhcpOptionsOffset, length - kDhcpOptionsOffset);
  PPPTrace(kTraceInfo, "Message type = 0x%x", type);
  if (type == 0) {
    PPPDiscard(kStatBadDhcp, "DHCP answer discarded: options malformed");
    return;
  }
  const uint32_t yiaddr = Get32(packet + 44);
  switch (c.state) {
    case DHCP_SELECTING:
      if (type != DHCPOFFER) return;
      if (yiaddr == 0 || a.serverId == 0) {
        PPPDiscard(kStatBadDhcp, "DHCP offer without an address or a server identifier discarded");
        return;
      }
      c.subnetMask = a.subnetMask;
      c.serverId = a.serverId;
      c.dns = a.dns;
      c.offered = yiaddr;
      c.server = Get32(packet + 48);
      c.relay = Get32(packet + 52);
      c.state = DHCP_REQUESTING;
      NdisMSetTimer(&c.timer, kDhcpRequestTimeoutMs);
      c.retries = kDhcpRequestRetries;
      PPPTrace(kTraceInfo, "DHCP request sent");
      dhcp_send_request(c);
      return;
    case DHCP_REQUESTING:
      if (type == DHCPNAK) {
        PPPTrace(kTraceInfo, "DHCP NAK: no address for conn index = 0x%x", c.link);
        EndLease(c, "refused");
        return;
      }
      if (type != DHCPACK) return;
      if (yiaddr != c.offered || a.lease == 0) {
        PPPDiscard(kStatBadDhcp, "DHCP ACK without the offered address or a lease time discarded");
        return;
      }
      if (a.dns) c.dns = a.dns;
      if (a.subnetMask) c.subnetMask = a.subnetMask;
      Bind(c, a);
      if (c.callback) c.callback(c.offered, c.dns, c.context);
      return;
    case DHCP_RENEWING:
    case DHCP_REBINDING:
      if (type == DHCPNAK) {
        EndLease(c, "refused");
        return;
      }
      if (type != DHCPACK) return;
      if (yiaddr != c.offered || a.lease == 0) {
        PPPDiscard(kStatBadDhcp, "DHCP ACK without the leased address or a lease time discarded");
        return;
      }
      if (a.serverId) c.serverId = a.serverId;  // a rebinding may find another server
      Bind(c, a);
      return;
    default:
      return;
  }
}

}  // namespace nemora
