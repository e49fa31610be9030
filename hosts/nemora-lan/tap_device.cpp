// The TAP interface: TUNSETIFF on /dev/net/tun, the interface's own
// address read back for the adapter, frames read and written whole.
#include "tap_device.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nemora_lan {

namespace {

// An interface request for `name`, or false when the name does not fit.
bool Request(const std::string& name, ifreq* request) {
  std::memset(request, 0, sizeof *request);
  if (name.empty() || name.size() >= IFNAMSIZ) return false;
  std::memcpy(request->ifr_name, name.data(), name.size());
  return true;
}

}  // namespace

TapDevice::~TapDevice() {
  if (fd_ >= 0) close(fd_);
}

bool TapDevice::Open(const std::string& name, std::string* error) {
  ifreq request;
  if (!Request(name, &request)) {
    *error = "not an interface name: \"" + name + "\"";
    return false;
  }
  const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = std::string("/dev/net/tun: ") + std::strerror(errno);
    return false;
  }
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  if (ioctl(fd, TUNSETIFF, &request) != 0) {
    *error = name + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  name_ = request.ifr_name;
  ifreq address;
  Request(name_, &address);
  if (ioctl(fd, SIOCGIFHWADDR, &address) != 0) {
    *error = name_ + ": no hardware address: " + std::strerror(errno);
    close(fd);
    return false;
  }
  std::memcpy(mac_.data(), address.ifr_hwaddr.sa_data, mac_.size());
  fd_ = fd;
  return true;
}

bool TapDevice::IsUp() const {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq request;
  Request(name_, &request);
  const bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
  close(s);
  return up;
}

bool TapDevice::Write(std::span<const uint8_t> frame) {
  const ssize_t n = write(fd_, frame.data(), frame.size());
  return n == static_cast<ssize_t>(frame.size());
}

long TapDevice::Read(std::span<uint8_t> buffer, int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  if (p.revents & (POLLERR | POLLNVAL)) return -1;
  const ssize_t n = read(fd_, buffer.data(), buffer.size());
  if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  return n;
}

std::string MacText(const MacAddress& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

}  // namespace nemora_lan
