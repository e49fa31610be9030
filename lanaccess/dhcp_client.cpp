// The one DHCP client that leases LAN addresses for the peers: DISCOVER,
// REQUEST and RELEASE built byte for byte (IP and UDP checksums included)
// and indicated to the local stack as frames from the peer MAC, the
// server's answers, the options walk, and the retry timer.
#include <cstring>

#include "nemora.h"

namespace nemora {

DhcpClient dhcp;

namespace {

uint16_t next_ip_id;

// Ethernet, IP, UDP, BOOTP and options; the spare room takes the UDP
// checksum's pad byte.
uint8_t g_discover[kDhcpMessageBuffer];
uint8_t g_request[kDhcpMessageBuffer];
uint8_t g_release[kDhcpMessageBuffer];

constexpr size_t kIpAt = kEthHeader;
constexpr size_t kUdpAt = kIpAt + kIpHeader;
constexpr size_t kBootpAt = kUdpAt + kUdpHeader;
constexpr size_t kOptionsAt = kBootpAt + kBootpFixed;

struct Addresses {
  uint32_t ciaddr, yiaddr, siaddr, giaddr, ipSource, ipDestination;
};

size_t PutOption(uint8_t* at, uint8_t code, const void* value, size_t length) {
  at[0] = code;
  at[1] = static_cast<uint8_t>(length);
  std::memcpy(at + 2, value, length);
  return length + 2;
}

size_t PutClientId(uint8_t* at) {
  uint8_t id[7] = {1};
  std::memcpy(id + 1, dhcp.hardwareAddress, 6);
  return PutOption(at, DHCP_OPT_CLIENT_ID, id, sizeof id);
}

size_t PutServerId(uint8_t* at) {
  uint8_t id[4];
  Put32(id, dhcp.serverId);
  return PutOption(at, DHCP_OPT_SERVER_ID, id, 4);
}

size_t PutHostName(uint8_t* at) {
  const size_t length = strnlen(dhcp.hostName, kDhcpHostNameSize - 1) + 1;  // with its NUL
  return PutOption(at, DHCP_OPT_HOST_NAME, dhcp.hostName, length);
}

// Builds one message in `buffer`; returns the IP datagram's length.
size_t BuildMessage(uint8_t* buffer, uint8_t type, uint16_t seconds, const Addresses& a) {
  std::memset(buffer, 0, kDhcpMessageBuffer);
  uint8_t* bootp = buffer + kBootpAt;
  bootp[0] = 1;  // BOOTREQUEST
  bootp[1] = 1;  // Ethernet
  bootp[2] = 6;
  bootp[3] = 0;
  Put32(bootp + 4, dhcp.xid);
  Put16(bootp + 8, seconds);
  Put16(bootp + 10, 0);
  Put32(bootp + 12, a.ciaddr);
  Put32(bootp + 16, a.yiaddr);
  Put32(bootp + 20, a.siaddr);
  Put32(bootp + 24, a.giaddr);
  std::memcpy(bootp + 28, dhcp.hardwareAddress, 6);  // then 10 zero bytes, sname and file

  uint8_t* o = buffer + kOptionsAt;
  std::memcpy(o, kMagicCookie.data(), 4);
  o += 4;
  o += PutOption(o, DHCP_OPT_MESSAGE_TYPE, &type, 1);
  o += PutClientId(o);
  if (type == DHCPREQUEST || type == DHCPRELEASE) o += PutServerId(o);
  if (type != DHCPRELEASE) {
    o += PutHostName(o);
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

void dhcp_send_eth_frame(uint8_t* buffer, size_t ipLength) {
  NemoraAdapter* adapter = CurrentAdapter();
  if (!adapter) return;
  PPPTrace(kTraceInfo, "DHCP send: %zu", ipLength);
  PPPDataTrace(kTraceData, buffer, kDhcpTraceBytes);
  std::memcpy(buffer, adapter->currentMac, 6);
  std::memcpy(buffer + 6, adapter->peerMac, 6);
  Put16(buffer + 12, kEtherTypeIp);
  NemoraIndicateReceive(adapter, buffer, buffer + kIpAt, static_cast<UINT>(ipLength));
}

void dhcp_send_discover() {
  const size_t n = BuildMessage(g_discover, DHCPDISCOVER, dhcp.seconds, {0, 0, 0, 0, 0, 0xFFFFFFFF});
  dhcp_send_eth_frame(g_discover, n);
}

void dhcp_send_request() {
  const size_t n = BuildMessage(g_request, DHCPREQUEST, dhcp.seconds,
                                {dhcp.offered, dhcp.offered, dhcp.server, dhcp.relay, dhcp.offered, dhcp.serverId});
  dhcp_send_eth_frame(g_request, n);
}

void dhcp_send_release() {
  const size_t n = BuildMessage(g_release, DHCPRELEASE, 0, {dhcp.offered, 0, 0, 0, dhcp.offered, dhcp.serverId});
  dhcp_send_eth_frame(g_release, n);
}

uint32_t SumWords(const uint8_t* data, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += Get16(data + i);
  return sum;
}

uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void DhcpTimeout(PVOID, PVOID, PVOID, PVOID) {
  PPPTrace(kTraceInfo, "DHCP Timeout");
  if (--dhcp.retries == 0) {
    PPPTrace(kTraceInfo, "DHCP Last timeout");
    dhcp.state = DHCP_SELECTING;
    BOOLEAN cancelled;
    NdisMCancelTimer(&dhcp.timer, &cancelled);
    if (dhcp.callback) dhcp.callback(0, 0, dhcp.context);
    return;
  }
  PPPTrace(kTraceInfo, "DHCP Retry state :%d", dhcp.state);
  NdisMSetTimer(&dhcp.timer, kDhcpRetryTimeoutMs);
  dhcp.seconds = static_cast<uint16_t>(dhcp.seconds + kDhcpSecondsStep);
  if (dhcp.state == DHCP_SELECTING) dhcp_send_discover();
  if (dhcp.state == DHCP_REQUESTING) dhcp_send_request();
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
  std::memset(&dhcp, 0, sizeof dhcp);
  dhcp.xid = kDhcpTransactionId;
  NdisMInitializeTimer(&dhcp.timer, adapterHandle, DhcpTimeout, &dhcp);
}

void dhcp_exit() {
  BOOLEAN cancelled;
  NdisMCancelTimer(&dhcp.timer, &cancelled);
}

uint8_t get_dhcp_state() { return dhcp.state; }

void dhcp_start(const uint8_t hardwareAddress[6], const char* hostName, void* context, DhcpCallback callback) {
  std::memcpy(dhcp.hardwareAddress, hardwareAddress, 6);
  std::memset(dhcp.hostName, 0, sizeof dhcp.hostName);
  std::strncpy(dhcp.hostName, hostName ? hostName : "", kDhcpHostNameSize - 1);
  dhcp.seconds = 0;
  dhcp.callback = callback;
  dhcp.context = context;
  dhcp.state = DHCP_SELECTING;
  NdisMSetTimer(&dhcp.timer, kDhcpFirstTimeoutMs);
  dhcp.retries = kDhcpDiscoverRetries;
  dhcp_send_discover();
}

void dhcp_stop() {
  dhcp_send_release();
  BOOLEAN cancelled;
  NdisMCancelTimer(&dhcp.timer, &cancelled);
  dhcp.callback = nullptr;
  dhcp.context = nullptr;
  dhcp.state = DHCP_IDLE;
}

uint8_t dhcp_process_options(DhcpClient* client, const uint8_t* options, size_t n) {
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
    if (pos + 2 > n || pos + 2 + options[pos + 1] > n) return 0;  // runs past the message
    const uint8_t size = options[pos + 1];
    const uint8_t* value = options + pos + 2;
    PPPTrace(kTraceData, "code = 0x%x size = 0x%x", code, size);
    switch (code) {
      case DHCP_OPT_SUBNET:
        if (size != 4) return 0;
        client->subnetMask = Get32(value);
        break;
      case DHCP_OPT_DNS:
        if (size < 4) return 0;
        client->dns = Get32(value);
        break;
      case DHCP_OPT_MESSAGE_TYPE:
        if (size != 1) return 0;
        type = value[0];
        PPPTrace(kTraceData, "msg type = 0x%x", type);
        break;
      case DHCP_OPT_SERVER_ID:
        if (size != 4) return 0;
        client->serverId = Get32(value);
        break;
      default:
        break;
    }
    pos += 2u + size;
  }
  return type;
}

void dhcp_process_frame(const uint8_t* packet, size_t length) {
  if (length <= kDhcpOptionsOffset) return;  // no options to carry a message type
  // The options are read into a copy and kept only when the message is
  // taken, so a stray answer cannot change the lease being made.
  DhcpClient seen = dhcp;
  const uint8_t type = dhcp_process_options(&seen, packet + kDhcpOptionsOffset, length - kDhcpOptionsOffset);
  PPPTrace(kTraceInfo, "Message type = 0x%x", type);
  const uint32_t xid = Get32(packet + 32);
  // The transaction identifier is the same for every exchange, so the
  // client's hardware address tells an answer for the current peer from a
  // late one for a peer whose exchange was taken over.
  constexpr size_t kChaddrAt = kIpHeader + kUdpHeader + 28;
  if ((type == DHCPOFFER || type == DHCPACK) && std::memcmp(packet + kChaddrAt, dhcp.hardwareAddress, 6) != 0) {
    PPPTrace(kTraceInfo, "DHCP answer for another client discarded");
    return;
  }
  if (dhcp.state == DHCP_SELECTING && type == DHCPOFFER) {
    if (xid != dhcp.xid) {
      PPPTrace(kTraceInfo, "XID wrong discarded");
      return;
    }
    dhcp.subnetMask = seen.subnetMask;
    dhcp.serverId = seen.serverId;
    dhcp.dns = seen.dns;
    dhcp.offered = Get32(packet + 44);
    dhcp.server = Get32(packet + 48);
    dhcp.relay = Get32(packet + 52);
    dhcp.state = DHCP_REQUESTING;
    NdisMSetTimer(&dhcp.timer, kDhcpRequestTimeoutMs);
    dhcp.retries = kDhcpRequestRetries;
    PPPTrace(kTraceInfo, "DHCP request sent");
    dhcp_send_request();
  } else if (dhcp.state == DHCP_REQUESTING && type == DHCPACK) {
    if (xid != dhcp.xid) {
      PPPTrace(kTraceInfo, "XID wrong discarded");
      return;
    }
    dhcp.subnetMask = seen.subnetMask;
    dhcp.serverId = seen.serverId;
    dhcp.dns = seen.dns;
    dhcp.state = DHCP_IDLE;
    BOOLEAN cancelled;
    NdisMCancelTimer(&dhcp.timer, &cancelled);
    if (dhcp.callback) dhcp.callback(dhcp.offered, dhcp.dns, dhcp.context);
  }
}

}  // namespace nemora
