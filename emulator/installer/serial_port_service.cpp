// tarrow-port: the stack's serial port service for one installed
// Bluetooth serial port.  It offers the port as a pseudo-terminal (its path
// goes into the port's hardware key as "DevicePath"), connects to the
// serial device of the virtual world and carries bytes both ways, until
// the port's device node is removed.
//
// The world's serial device is an echo device: what it receives it sends
// back.  The link is one L2CAP channel on the serial PSM below.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BtIfClasses.h"
#include "device_nodes.h"
#include "registry_keys.h"
#include "suite/clock.h"
#include "world.h"

namespace {

using namespace installer_emu;

constexpr UINT16 kSerialPsm = 0x1003;  // a dynamic PSM: odd, even upper octet
constexpr UINT16 kMtu = 672;
constexpr int kCheckEveryMs = 200;
const btworld::Radio kEchoDevice{{0x00, 0x0A, 0x3A, 0xEC, 0x40, 0x01}, {0x00, 0x1F, 0x00}, "Serial Echo"};

class SerialLink : public CL2CapConn {
 public:
  explicit SerialLink(int terminal) : terminal_(terminal) {}
  void OnConnected() override { connected = true; }
  void OnDataReceived(void* data, UINT16 length) override {
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < length;) {
      const ssize_t n = write(terminal_, bytes + done, length - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void OnRemoteDisconnected(UINT16) override { connected = false; }
  std::atomic<bool> connected{false};

 private:
  int terminal_;
};

// The port is there while its node is, in a hive that still exists (a
// test's hive goes with its folder).
bool NodeExists(const std::string& instanceId) {
  const char* hive = std::getenv("SUITE_HIVE");
  if (hive && *hive && access(hive, F_OK) != 0) return false;
  Key node;
  return node.Open("SYSTEM\\CurrentControlSet\\Enum\\" + instanceId);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarrow-port INSTANCE-ID\n");
    return 2;
  }
  const std::string id = argv[1];
  // A service: no terminal, no inherited output, and real time whatever
  // the installer ran on.
  setsid();
  if (int null = open("/dev/null", O_RDWR); null >= 0) {
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    if (null > 2) close(null);
  }
  unsetenv("SUITE_CLOCK");
  suite::clock::AdoptCurrentThread();

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  const std::string path = ptsname(master);
  // Kept open, so that the terminal does not hang up between its users.
  const int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }

  btworld::RemoteDevice& echo = btworld::World::Get().AddDevice(kEchoDevice);
  echo.Listen(kSerialPsm, [](btworld::RemoteChannel& channel) {
    channel.onData = [](btworld::RemoteChannel& c, const btworld::Bytes& bytes) { c.Send(bytes); };
  });
  CL2CapIf serial;
  if (!serial.AssignPsmValue(&guid_SERVCLASS_SERIAL_PORT, kSerialPsm) || !serial.Register() ||
      !serial.SetSecurityLevel("Bluetooth Serial Port", BTM_SEC_NONE, FALSE))
    return 10;
  SerialLink link(master);
  BD_ADDR address;
  std::memcpy(address, kEchoDevice.address.data(), sizeof address);
  if (!link.Connect(&serial, address, kMtu)) return 11;
  for (int waited = 0; !link.connected && waited < 10000; waited += 10) Sleep(10);
  if (!link.connected) return 12;

  {
    Key hardware;
    if (!hardware.Open(HardwareKeyPath(id))) return 13;
    SetText(hardware.get(), "DevicePath", path);
  }
  char buffer[kMtu];
  while (NodeExists(id)) {
    ssize_t n = 0;
    {
      suite::clock::BlockingRegion blocked;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, kCheckEveryMs) <= 0) continue;
      n = read(master, buffer, sizeof buffer);
    }
    if (n <= 0) {
      Sleep(10);  // nobody has the terminal open
      continue;
    }
    UINT16 written = 0;
    link.Write(buffer, static_cast<UINT16>(n), &written);
  }
  link.Disconnect();
  if (slave >= 0) close(slave);
  close(master);
  return 0;
}
