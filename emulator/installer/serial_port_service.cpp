// tarrow-port: the stack's serial port service for one installed
// Bluetooth serial port.  It offers the port as a pseudo-terminal (its path
// goes into the port's hardware key as "DevicePath"), opens an RFCOMM
// channel to the serial device of the virtual world and carries bytes both
// ways, until the port's device node is removed.
//
// The world's serial device is an echo device on RFCOMM server channel 1:
// what arrives on it goes back.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "BtIfClasses.h"
#include "device_nodes.h"
#include "registry_keys.h"
#include "rfcomm_frame.h"
#include "suite/clock.h"
#include "world.h"

namespace {

using namespace installer_emu;

constexpr UINT16 kMtu = 672;
constexpr uint8_t kServerChannel = 1;
constexpr uint8_t kDataDlci = kServerChannel << 1;  // the initiator's direction bit is 0
constexpr size_t kMaxPayload = kMtu - 5;            // address, control, two length bytes, FCS
constexpr int kCheckEveryMs = 200;
constexpr int kAnswerWaitMs = 10000;
// Under a test (SUITE_TEST_DIR set) the service never outlives the longest
// test, even one killed before it could clean up.
constexpr uint64_t kTestLifetimeMs = 300000;
const btworld::Radio kEchoDevice{{0x00, 0x0A, 0x3A, 0xEC, 0x40, 0x01}, {0x00, 0x1F, 0x00}, "Serial Echo"};

// The echo device's side of the multiplexer: it accepts every channel and
// sends back what arrives on a data channel.
void ServeEcho(btworld::RemoteChannel& channel, const btworld::Bytes& packet) {
  auto frame = rfcomm::Decode(packet);
  if (!frame) return;
  auto send = [&](const rfcomm::Frame& f) {
    const auto bytes = rfcomm::Encode(f);
    channel.Send(btworld::ByteView(bytes.data(), bytes.size()));
  };
  switch (frame->type) {
    case rfcomm::Type::sabm:
    case rfcomm::Type::disc:
      send({frame->dlci, true, rfcomm::Type::ua, true, {}});
      break;
    case rfcomm::Type::uih:
      if (frame->dlci != 0) send({frame->dlci, false, rfcomm::Type::uih, false, frame->payload});
      break;
    default:
      break;
  }
}

// The port's side: an L2CAP channel to PSM 3 carrying the multiplexer.
class SerialLink : public CL2CapConn {
 public:
  explicit SerialLink(int terminal) : terminal_(terminal) {}
  void OnConnected() override { connected = true; }
  void OnDataReceived(void* data, UINT16 length) override {
    auto frame = rfcomm::Decode(std::span<const uint8_t>(static_cast<const uint8_t*>(data), length));
    if (!frame) return;
    if (frame->type == rfcomm::Type::ua || frame->type == rfcomm::Type::dm) {
      answered = frame->type == rfcomm::Type::ua ? 1 : -1;
      return;
    }
    if (frame->type != rfcomm::Type::uih || frame->dlci != kDataDlci) return;
    for (size_t done = 0; done < frame->payload.size();) {
      const ssize_t n = write(terminal_, frame->payload.data() + done, frame->payload.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void OnRemoteDisconnected(UINT16) override { connected = false; }

  bool Send(const rfcomm::Frame& frame) {
    const auto bytes = rfcomm::Encode(frame);
    UINT16 written = 0;
    return Write(const_cast<uint8_t*>(bytes.data()), static_cast<UINT16>(bytes.size()), &written) &&
           written == bytes.size();
  }
  // Sends a SABM or DISC and waits for its UA.
  bool Ask(rfcomm::Type type, uint8_t dlci) {
    answered = 0;
    if (!Send({dlci, true, type, true, {}})) return false;
    for (int waited = 0; answered == 0 && waited < kAnswerWaitMs; waited += 10) Sleep(10);
    return answered == 1;
  }

  std::atomic<bool> connected{false};
  std::atomic<int> answered{0};

 private:
  int terminal_;
};

// The port is there while its node is, in a hive that still exists (a
// test's hive goes with its folder).
bool NodeExists(const std::string& instanceId) {
  static const uint64_t started = suite::clock::Now();
  if (std::getenv("SUITE_TEST_DIR") && suite::clock::Now() - started > kTestLifetimeMs) return false;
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
  closefrom(3);  // nothing the installer had open is ours to hold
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
  echo.Listen(rfcomm::kPsm, [](btworld::RemoteChannel& channel) { channel.onData = ServeEcho; });
  CL2CapIf serial;
  if (!serial.AssignPsmValue(&guid_SERVCLASS_SERIAL_PORT, rfcomm::kPsm) || !serial.Register() ||
      !serial.SetSecurityLevel("Bluetooth Serial Port", BTM_SEC_NONE, FALSE))
    return 1;
  SerialLink link(master);
  BD_ADDR address;
  std::memcpy(address, kEchoDevice.address.data(), sizeof address);
  if (!link.Connect(&serial, address, kMtu)) return 1;
  for (int waited = 0; !link.connected && waited < kAnswerWaitMs; waited += 10) Sleep(10);
  // The multiplexer first, then the data channel.
  if (!link.connected || !link.Ask(rfcomm::Type::sabm, 0) || !link.Ask(rfcomm::Type::sabm, kDataDlci)) return 1;

  {
    Key hardware;
    if (!hardware.Open(HardwareKeyPath(id))) return 1;
    SetText(hardware.get(), "DevicePath", path);
  }
  uint8_t buffer[kMaxPayload];
  while (NodeExists(id) && link.connected) {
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
    link.Send({kDataDlci, true, rfcomm::Type::uih, false, std::vector<uint8_t>(buffer, buffer + n)});
  }
  link.Ask(rfcomm::Type::disc, kDataDlci);
  link.Ask(rfcomm::Type::disc, 0);
  link.Disconnect();
  if (slave >= 0) close(slave);
  close(master);
  return 0;
}
