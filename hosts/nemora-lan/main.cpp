// nemora-lan: the LAN access server on a real LAN.
//
//   nemora-lan [--noise N] [--seed S] TAP PORTS [TRACEMASK]
//
// Binds the driver's adapter to the TAP interface TAP and offers PORTS
// RFCOMM server ports (1 to 8) as pseudo-terminals; a program that opens
// one (pppd, or QEMU for a guest's serial line) dials in.  TRACEMASK (0x...
// or decimal, default 0) selects the driver's trace levels, printed on
// standard error.  --noise N loses or damages one byte in N each way on
// every terminal, from the seed S.  Ctrl+C or SIGTERM stops it: the peers
// are hung up, their leases released and the ports removed.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <suite/clock.h>

#include "lan_host.h"

namespace {

constexpr const char* kUsage =
    "usage: nemora-lan [--noise N] [--seed S] TAP PORTS [TRACEMASK]\n"
    "  TAP        a TAP interface (made with: ip tuntap add dev TAP mode tap user $USER)\n"
    "  PORTS      server ports offered as pseudo-terminals, 1 to 8\n"
    "  TRACEMASK  the driver's trace levels (0x1 information, 0x2 data; default 0)\n"
    "  --noise N  lose or damage one byte in N on every terminal, each way\n"
    "  --seed S   the noise's seed (default 1)\n";

bool ParseNumber(const char* text, unsigned long long max, unsigned long long* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v > max || text[0] == '-') return false;
  *value = v;
  return true;
}

bool ParseArguments(int argc, char** argv, nemora_lan::Config* config) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    unsigned long long v = 0;
    if (arg == "--noise" || arg == "--seed") {
      if (i + 1 >= argc || !ParseNumber(argv[++i], arg == "--noise" ? 0xFFFFFFFFull : ~0ull, &v)) return false;
      if (arg == "--noise")
        config->noiseOneIn = static_cast<uint32_t>(v);
      else
        config->noiseSeed = v;
      continue;
    }
    switch (positional++) {
      case 0:
        config->tap = argv[i];
        break;
      case 1:
        if (!ParseNumber(argv[i], 8, &v) || v == 0) return false;
        config->ports = static_cast<int>(v);
        break;
      case 2:
        if (!ParseNumber(argv[i], 0xFFFFFFFFull, &v)) return false;
        config->traceMask = static_cast<uint32_t>(v);
        break;
      default:
        return false;
    }
  }
  return positional >= 2;
}

}  // namespace

int main(int argc, char** argv) {
  nemora_lan::Config config;
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!ParseArguments(argc, argv, &config)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Every thread inherits the mask, so the signals wait for the main thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  suite::clock::SetMode(suite::clock::Mode::wall);
  suite::clock::AdoptCurrentThread();
  nemora_lan::LanHost lan(config);
  std::string error;
  if (!lan.Start(&error)) {
    std::fprintf(stderr, "nemora-lan: %s\n", error.c_str());
    return 1;
  }
  int signal = -1;
  while (signal < 0) {
    suite::clock::BlockingRegion blocked;
    const timespec second{1, 0};
    signal = sigtimedwait(&stopSignals, nullptr, &second);
  }
  std::printf("STOP %s\n", strsignal(signal));
  lan.Stop();
  return 0;
}
