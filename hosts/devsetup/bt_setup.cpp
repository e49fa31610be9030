// bt-setup: the Bluetooth stack's setup as a person runs it.  It installs
// and removes the stack's serial ports, modems, the LAN access driver, the
// kernel stack service and the audio device through Marquell.dll, and
// lists the serial ports and modems present.  The exit code is the
// library's result (0 done, 1 failed, 2 invalid argument, 3 more data).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "marquell_library.h"
#include "suite/clock.h"

namespace {

using devsetup::MarquellLibrary;
using devsetup::Meaning;

constexpr const char* kUsage =
    "usage: bt-setup install ports N | install port | install modem NAME COMn | install lan|kernel|audio\n"
    "       bt-setup remove port N | remove modem NAME COMn | remove lan|kernel|audio | remove device NAME\n"
    "       bt-setup list\n"
    "SUITE_WINDOWS_VERSION=ME (or 98) runs the Windows 98/ME way.\n";

// The setup's context, handed to the installer untouched.
struct SetupContext {
  char name[16] = "bt-setup";
} g_context, g_context2;

int Usage() {
  std::fputs(kUsage, stderr);
  return MARQUELL_INVALID_ARGUMENT;
}

// The result, said in words; the exit code for it.
int Report(const char* what, int result) {
  std::printf("%s: %s\n", what, Meaning(result).c_str());
  return result >= 0 && result <= MARQUELL_MORE_DATA ? result : MARQUELL_FAILED;
}

bool Number(const char* text, int* value) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (!*text || *end || n < 0 || n > 4096) return false;
  *value = static_cast<int>(n);
  return true;
}

bool ComName(const char* text, int* com) {
  return (std::strncmp(text, "COM", 3) == 0 || std::strncmp(text, "com", 3) == 0) && Number(text + 3, com) && *com > 0;
}

int List(const MarquellLibrary& m) {
  auto getPorts = m.Get<MARQUELL_GetPortsFn>("MARQUELL_GetPorts");
  auto getModems = m.Get<MARQUELL_GetPortsFn>("MARQUELL_GetModems");
  if (!getPorts || !getModems) return Report("list", MARQUELL_FAILED);
  // Grow until everything fits.
  std::vector<PortRecord> records(16);
  int count = 0, result = MARQUELL_MORE_DATA;
  while (result == MARQUELL_MORE_DATA && records.size() <= 65536) {
    count = static_cast<int>(records.size());
    result = getPorts(records.data(), &count);
    if (result == MARQUELL_MORE_DATA) records.resize(records.size() * 2);
  }
  if (result != MARQUELL_OK) return Report("list", result);
  std::vector<PortRecord> modems(records.size());
  int modemCount = static_cast<int>(modems.size());
  if (const int rc = getModems(modems.data(), &modemCount); rc != MARQUELL_OK) return Report("list", rc);
  if (count == 0) std::printf("no serial ports or modems\n");
  for (int i = 0; i < count; ++i) {
    const PortRecord& r = records[static_cast<size_t>(i)];
    std::printf("COM%-4d %-6s %s (%s)\n", r.comNumber, i < modemCount ? "modem" : "port", r.description, r.hardwareId);
  }
  return MARQUELL_OK;
}

int Install(const MarquellLibrary& m, int argc, char** argv) {
  const std::string what = argv[0];
  if (what == "ports" && argc == 2) {
    int count = 0;
    if (!Number(argv[1], &count) || count == 0) return Usage();
    auto installPorts = m.Get<decltype(&MARQUELL_InstallPorts)>("MARQUELL_InstallPorts");
    if (!installPorts) return Report("install ports", MARQUELL_FAILED);
    std::vector<int> coms(static_cast<size_t>(count)), hws(static_cast<size_t>(count));
    const int rc = installPorts(&g_context, &g_context2, count, 1, coms.data(), hws.data());
    for (int com : coms)
      if (com > 0) std::printf("COM%d\n", com);
    return Report("install ports", rc);
  }
  if (what == "port" && argc == 1) {
    // One port of the several-ports export: on 98/ME it finds the lowest
    // free number, as the setup must before it installs one port.
    auto installPorts = m.Get<decltype(&MARQUELL_InstallPorts)>("MARQUELL_InstallPorts");
    int com = 0, hw = 0;
    const int rc = installPorts ? installPorts(&g_context, &g_context2, 1, 1, &com, &hw) : MARQUELL_FAILED;
    if (com > 0) std::printf("COM%d\n", com);
    return Report("install port", rc);
  }
  if (what == "modem" && argc == 3) {
    int com = 0;
    if (!ComName(argv[2], &com)) return Usage();
    auto installModem = m.Get<decltype(&MARQUELL_InstallModem)>("MARQUELL_InstallModem");
    return Report("install modem", installModem ? installModem(&g_context, argv[1], com) : MARQUELL_FAILED);
  }
  if (argc != 1) return Usage();
  const char* name = what == "lan" ? "MARQUELL_InstallNDIS" : what == "kernel" ? "MARQUELL_InstallKernel"
                                   : what == "audio" ? "MARQUELL_InstallAudio" : nullptr;
  if (!name) return Usage();
  auto install = m.Get<int (*)(void*)>(name);
  return Report(("install " + what).c_str(), install ? install(&g_context) : MARQUELL_FAILED);
}

int Remove(const MarquellLibrary& m, int argc, char** argv) {
  const std::string what = argv[0];
  if (what == "port" && argc == 2) {
    int port = 0;
    if (!Number(argv[1], &port)) return Usage();
    auto removePort = m.Get<decltype(&MARQUELL_RemovePort)>("MARQUELL_RemovePort");
    return Report("remove port", removePort ? removePort(0, static_cast<unsigned>(port)) : MARQUELL_FAILED);
  }
  if (what == "modem" && argc == 3) {
    int com = 0;
    if (!ComName(argv[2], &com)) return Usage();
    auto removeModem = m.Get<decltype(&MARQUELL_RemoveModem)>("MARQUELL_RemoveModem");
    return Report("remove modem", removeModem ? removeModem(argv[1], com) : MARQUELL_FAILED);
  }
  if (what == "device" && argc == 2) {
    auto removeDevice = m.Get<decltype(&MARQUELL_RemoveDevice)>("MARQUELL_RemoveDevice");
    return Report("remove device", removeDevice ? removeDevice(argv[1]) : MARQUELL_FAILED);
  }
  if (argc != 1) return Usage();
  const char* name = what == "lan" ? "MARQUELL_RemoveNDIS" : what == "kernel" ? "MARQUELL_RemoveKernel"
                                   : what == "audio" ? "MARQUELL_RemoveAudio" : nullptr;
  if (!name) return Usage();
  auto remove = m.Get<int (*)()>(name);
  return Report(("remove " + what).c_str(), remove ? remove() : MARQUELL_FAILED);
}

}  // namespace

int main(int argc, char** argv) {
  // On virtual time (SUITE_CLOCK=virtual) the waits after each command
  // pass at once, once the clock knows this thread.
  suite::clock::AdoptCurrentThread();
  if (argc < 2) return Usage();
  MarquellLibrary marquell;
  if (!marquell.ok()) {
    std::fprintf(stderr, "bt-setup: Marquell.dll is missing\n");
    return MARQUELL_FAILED;
  }
  const std::string command = argv[1];
  if (command == "list" && argc == 2) return List(marquell);
  if (command == "install" && argc >= 3) return Install(marquell, argc - 2, argv + 2);
  if (command == "remove" && argc >= 3) return Remove(marquell, argc - 2, argv + 2);
  return Usage();
}
