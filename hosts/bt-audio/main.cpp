// bt-audio: the audio tool over Cantrel.  Lists the wave devices, sets the
// preferred ones and runs a bridge until Ctrl+C, printing once a second
// what it passes.
//
//   bt-audio list
//   bt-audio prefer [--in N] [--out M] [--only on|off]
//   bt-audio bridge --in N --out M [--seconds S]
//   bt-audio mic --in N [--seconds S]        to the Bluetooth headset
//   bt-audio speaker --out M [--seconds S]   from the Bluetooth headset
//
// The devices come from $SUITE_WAVE_DEVICES (see README).
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Cantrel.h"
#include "suite/clock.h"
#include "suite/wave.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

int Usage() {
  std::fprintf(stderr,
               "usage: bt-audio list\n"
               "       bt-audio prefer [--in N] [--out M] [--only on|off]\n"
               "       bt-audio bridge --in N --out M [--seconds S]\n"
               "       bt-audio mic --in N [--seconds S]\n"
               "       bt-audio speaker --out M [--seconds S]\n");
  return 2;
}

// "--in 3" style options; false for anything else.
bool ParseOptions(int argc, char** argv, std::map<std::string, std::string>& options) {
  for (int i = 2; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key.rfind("--", 0) != 0 || i + 1 >= argc) return false;
    options[key.substr(2)] = argv[i + 1];
  }
  return true;
}

bool Number(const std::map<std::string, std::string>& options, const char* key, UINT& value) {
  const auto it = options.find(key);
  if (it == options.end()) return false;
  char* end = nullptr;
  const unsigned long n = std::strtoul(it->second.c_str(), &end, 10);
  if (it->second.empty() || *end || n > 0xFFFF) return false;
  value = static_cast<UINT>(n);
  return true;
}

int List() {
  WAVE_DEVICE_INFO preferredIn{}, preferredOut{};
  GetPreferredWaveInDevice(&preferredIn);
  GetPreferredWaveOutDevice(&preferredOut);
  DWORD only = 0;
  GetPreferredDeviceFlag(&only);
  std::printf("%-5s %-4s %-32s %s\n", "index", "dir", "name", "preferred");
  for (int kind = 0; kind < 2; ++kind) {
    const int count = kind == 0 ? GetNumberWaveInDevices() : GetNumberWaveOutDevices();
    for (int i = 0; i < count; ++i) {
      WAVE_DEVICE_INFO info{};
      if (!(kind == 0 ? GetWaveInDeviceInfo(i, &info) : GetWaveOutDeviceInfo(i, &info))) continue;
      const bool preferred = (kind == 0 ? preferredIn.index : preferredOut.index) == i;
      std::printf("%-5d %-4s %-32s %s\n", i, kind == 0 ? "in" : "out", info.name, preferred ? "yes" : "");
    }
  }
  std::printf("preferred only: %s\n", only ? "on" : "off");
  return 0;
}

int Prefer(const std::map<std::string, std::string>& options) {
  UINT index = 0;
  bool any = false;
  if (options.count("in")) {
    if (!Number(options, "in", index) || index >= static_cast<UINT>(GetNumberWaveInDevices()) ||
        SetPreferredWaveInDevice(index) != 0) {
      std::fprintf(stderr, "bt-audio: cannot prefer wave-in device %s\n", options.at("in").c_str());
      return 1;
    }
    any = true;
  }
  if (options.count("out")) {
    if (!Number(options, "out", index) || index >= static_cast<UINT>(GetNumberWaveOutDevices()) ||
        SetPreferredWaveOutDevice(index) != 0) {
      std::fprintf(stderr, "bt-audio: cannot prefer wave-out device %s\n", options.at("out").c_str());
      return 1;
    }
    any = true;
  }
  if (options.count("only")) {
    const std::string& v = options.at("only");
    if ((v != "on" && v != "off") || SetPreferredDeviceFlag(v == "on") != 0) return Usage();
    any = true;
  }
  return any ? 0 : Usage();
}

int Bridge(const std::string& command, const std::map<std::string, std::string>& options) {
  UINT in = 0, out = 0, seconds = 0;
  const bool timed = options.count("seconds") != 0;
  if (timed && !Number(options, "seconds", seconds)) return Usage();
  int opened = 0;
  int (*close)() = nullptr;
  if (command == "bridge") {
    if (!Number(options, "in", in) || !Number(options, "out", out)) return Usage();
    opened = OpenConnection(in, out);
    close = CloseConnection;
  } else if (command == "mic") {
    if (!Number(options, "in", in)) return Usage();
    opened = OpenMicrophoneConnection(in);
    close = CloseMicrophoneConnection;
    FindBtAudioOutputDevice(&out);
  } else {
    if (!Number(options, "out", out)) return Usage();
    opened = OpenSpeakerConnection(out);
    close = CloseSpeakerConnection;
  }
  if (!opened) {
    std::fprintf(stderr, "bt-audio: the %s bridge did not start (no such device, the device is busy, "
                 "or it refuses 8 kHz 16-bit mono)\n", command.c_str());
    return 1;
  }
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  uint64_t lastFrames = 0;
  for (UINT second = 1; !g_stop && (!timed || second <= seconds); ++second) {
    Sleep(1000);
    const suite::wave::OutputStats stats = suite::wave::GetOutputStats(out);
    const double peakDb = stats.lastPeak ? 20 * std::log10(stats.lastPeak / 32768.0) : -99.0;
    std::printf("%4us  %6llu frames  peak %6.1f dBFS  gaps %llu\n", second,
                static_cast<unsigned long long>(stats.framesPlayed - lastFrames), peakDb,
                static_cast<unsigned long long>(stats.underruns));
    std::fflush(stdout);
    lastFrames = stats.framesPlayed;
  }
  close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  suite::clock::AdoptCurrentThread();
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  std::map<std::string, std::string> options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  if (command == "list") return List();
  if (command == "prefer") return Prefer(options);
  if (command == "bridge" || command == "mic" || command == "speaker") return Bridge(command, options);
  return Usage();
}
