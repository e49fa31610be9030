// The driver bound to a TAP interface, with its ports behind terminals.
#include "lan_host.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include <suite/clock.h>
#include <suite/trace.h>

#include "constants.h"
#include "nemora.h"

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT, PUNICODE_STRING);

namespace nemora_lan {

namespace {

constexpr int kTapPollMs = 100;
constexpr size_t kTapFrameRoom = 65536;  // whatever the interface's MTU, a frame fits
constexpr DWORD kPortsWaitMs = 2000;
constexpr DWORD kReleaseWaitMs = 500;    // the driver's 10 ms tick sends each link's release

// Each line with the wall-clock time of day, to the millisecond.
void PrintTrace(void*, std::string_view channel, std::string_view text) {
  if (channel != "nemora") return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  std::fprintf(stderr, "%02d:%02d:%02d.%03ld %.*s\n", local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
               static_cast<int>(text.size()), text.data());
}

}  // namespace

kestrin_emu::Address PeerAddress(const MacAddress& tap, int index) {
  kestrin_emu::Address peer;
  std::copy(tap.begin(), tap.end(), peer.begin());
  peer[0] = static_cast<uint8_t>((peer[0] | 0x02) & ~0x01);
  peer[5] = static_cast<uint8_t>(peer[5] + 1 + index);
  return peer;
}

LanHost::LanHost(Config config) : config_(std::move(config)) {}

LanHost::~LanHost() { Stop(); }

bool LanHost::Start(std::string* error) {
  if (config_.ports < 1 || config_.ports > nemora::kMaxConnections) {
    *error = "the number of ports is 1 to " + std::to_string(nemora::kMaxConnections);
    return false;
  }
  if (!tap_.Open(config_.tap, error)) return false;
  std::printf("TAP %s %s%s\n", tap_.name().c_str(), MacText(tap_.mac()).c_str(),
              tap_.IsUp() ? "" : " (down: ip link set it up)");

  nemora::dwTraceMask = config_.traceMask;
  traceListener_ = suite::trace::AddListener(PrintTrace, nullptr);

  // The adapter takes the radio's address as its own; giving the radio the
  // TAP's address makes the frames the driver addresses to "the local
  // stack" arrive at this interface.
  stack_ = std::make_unique<kestrin_emu::Emulator>();
  stack_->SetLocalAddress(tap_.mac());
  stack_->SetMaxConnections(static_cast<uint8_t>(config_.ports));
  host_ = std::make_unique<suite::ndis::MiniportHost>();
  host_->KeepFrames(false);
  host_->OnReceive([this](const suite::ndis::IndicatedFrame& frame) {
    if (tap_.Write(frame.Bytes()))
      ++framesOut_;
    else
      ++framesLost_;
  });
  if (host_->StartDriver(DriverEntry) != STATUS_SUCCESS || host_->Initialize() != NDIS_STATUS_SUCCESS) {
    *error = "the driver did not start";
    host_.reset();
    stack_.reset();
    return false;
  }
  started_ = true;
  reader_ = CreateThread(nullptr, 0, TapReaderMain, this, 0, nullptr);

  if (!WaitForPorts(static_cast<size_t>(config_.ports), kPortsWaitMs)) {
    *error = "the driver did not open its server ports";
    Stop();
    return false;
  }
  const std::vector<uint16_t> ports = stack_->Ports();
  for (size_t i = 0; i < ports.size(); ++i) {
    const int index = static_cast<int>(i);
    kestrin_emu::PtyPort::Options options;
    options.peer = PeerAddress(tap_.mac(), index);
    options.noiseOneIn = config_.noiseOneIn;
    options.noiseSeed = config_.noiseSeed + i;
    options.onCarrier = [index](const kestrin_emu::PtyPort& terminal, bool on) {
      if (on)
        std::printf("CONNECT %d\n", index);
      else
        std::printf("HANGUP %d after %zu bytes in, %zu out\n", index, terminal.bytesIn(), terminal.bytesOut());
    };
    auto terminal = std::make_unique<kestrin_emu::PtyPort>(*stack_, ports[i], std::move(options));
    if (!terminal->ok()) {
      *error = "no pseudo-terminal for port " + std::to_string(index);
      Stop();
      return false;
    }
    std::printf("PORT %d %s %s\n", index, terminal->path().c_str(),
                MacText(PeerAddress(tap_.mac(), index)).c_str());
    terminals_.push_back(std::move(terminal));
  }
  std::printf("READY\n");
  return true;
}

void LanHost::Stop() {
  if (!started_) return;
  started_ = false;
  // Each link going down releases its lease through the TAP, which is
  // still attached.
  for (auto& terminal : terminals_) terminal->Hangup();
  if (!terminals_.empty()) Sleep(kReleaseWaitMs);
  stack_->SetMaxConnections(0);
  WaitForPorts(0, kPortsWaitMs);
  const size_t portsLeft = stack_->Ports().size();
  stop_ = true;
  WaitForSingleObject(reader_, INFINITE);
  CloseHandle(reader_);
  reader_ = nullptr;
  host_->Halt();
  size_t damaged = 0;
  for (const auto& terminal : terminals_) damaged += terminal->bytesDamaged();
  terminals_.clear();
  host_.reset();
  stack_.reset();
  suite::trace::RemoveListener(traceListener_);
  std::printf("STOPPED ports left %zu; frames to the TAP %zu, from it %zu, lost %zu; line bytes damaged %zu\n",
              portsLeft, framesOut_.load(), framesIn_.load(), framesLost_.load(), damaged);
}

bool LanHost::WaitForPorts(size_t count, DWORD ms) const {
  for (DWORD waited = 0;; waited += 10) {
    if (stack_->Ports().size() == count) return true;
    if (waited >= ms) return false;
    Sleep(10);
  }
}

DWORD WINAPI LanHost::TapReaderMain(LPVOID self) {
  static_cast<LanHost*>(self)->TapReader();
  return 0;
}

void LanHost::TapReader() {
  std::vector<uint8_t> frame(kTapFrameRoom);
  while (!stop_) {
    long n;
    {
      suite::clock::BlockingRegion blocked;
      n = tap_.Read(frame, kTapPollMs);
    }
    if (n < 0) {
      std::printf("ERROR the TAP interface failed\n");
      return;
    }
    if (n == 0) continue;
    ++framesIn_;
    host_->Send(std::span<const uint8_t>(frame.data(), static_cast<size_t>(n)));
  }
}

}  // namespace nemora_lan
