// "Wemble.dll": the 98/ME modem installer's RUNDLL commands over the
// installers' device work.  The commands that report write their result
// as decimal text under the Tarrow class key, where the caller picks it up
// after the process has ended.
#include <cstdlib>
#include <string>

#include "installer/wemble.h"
#include "installer_emu/device_work.h"

namespace {

using namespace installer_emu;

constexpr int kFailed = -1;

void Report(const char* name, int value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, WEMBLE_RESULT_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const std::string text = std::to_string(value);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

std::string Text(LPSTR arguments) { return arguments ? arguments : ""; }

// "<name with blanks> COMn" -> name and n (0 when malformed).
std::pair<std::string, int> NameAndPort(const std::string& arguments) {
  const size_t blank = arguments.rfind(' ');
  if (blank == std::string::npos || blank == 0) return {"", 0};
  return {arguments.substr(0, blank), ParseComName(arguments.substr(blank + 1))};
}

}  // namespace

#define WEMBLE_COMMAND(name) \
  extern "C" __attribute__((visibility("default"))) void name(HWND, HINSTANCE, LPSTR arguments, int)

// "COMn": the port takes that name; HwPortNumber gets its number, or -1.
WEMBLE_COMMAND(RunInstallPort) {
  const int com = ParseComName(Text(arguments));
  auto port = com ? InstallPort("Root\\Tarrow", com) : std::nullopt;
  Report(WEMBLE_HW_PORT_NUMBER, port ? port->hwPort : kFailed);
}

// "<hardware port number>l" (the caller's format leaves a letter after the
// number).
WEMBLE_COMMAND(RunRemovePort) {
  const std::string text = Text(arguments);
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (end != text.c_str() && n < 10000) RemovePortByNumber(static_cast<int>(n));
}

WEMBLE_COMMAND(RunInstallModem) {
  auto [name, com] = NameAndPort(Text(arguments));
  const int result = name.empty() || com == 0 ? kBadName : InstallModem(name, com, true);
  Report(WEMBLE_MODEM_RESULT, result);
  Report(WEMBLE_ADDITIONAL_MODEM_RESULT, 0);
}

WEMBLE_COMMAND(RunRemoveModem) {
  auto [name, com] = NameAndPort(Text(arguments));
  if (!name.empty() && com != 0) RemoveModem(name, com);
}

WEMBLE_COMMAND(RunNetInstall) { InstallNamedDevice("Nemora"); }
WEMBLE_COMMAND(RunNetRemove) { RemoveDevice("Nemora"); }
WEMBLE_COMMAND(RunAudioInstall) { Report(WEMBLE_AUDIO_RESULT, InstallNamedDevice("Pellow") ? 0 : kFailed); }
WEMBLE_COMMAND(RunAudioRemove) { RemoveDevice("Pellow"); }
WEMBLE_COMMAND(RunRemoveDevice) {
  if (arguments && *arguments) RemoveDevice(arguments);
}
