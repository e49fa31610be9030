// A Wemble.dll for tests: each command appends "<command> <arguments>" to
// wemble.log in the test's folder, then writes the result values listed in
// wemble.results there ("Name=text" lines) under the Tarrow class key.
#include <cstdlib>
#include <fstream>
#include <string>

#include "installer/wemble.h"

namespace {

std::string TestFile(const char* name) {
  const char* dir = std::getenv("SUITE_TEST_DIR");
  return std::string(dir ? dir : ".") + "/" + name;
}

void Record(const char* command, LPSTR arguments) {
  std::ofstream log(TestFile("wemble.log"), std::ios::app);
  log << command << (arguments && *arguments ? std::string(" ") + arguments : std::string()) << '\n';
  log.close();
  std::ifstream results(TestFile("wemble.results"));
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, WEMBLE_RESULT_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  for (std::string line; std::getline(results, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string text = line.substr(eq + 1);
    RegSetValueExA(key, line.substr(0, eq).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
  }
  RegCloseKey(key);
}

}  // namespace

#define RECORDED(name) \
  extern "C" __attribute__((visibility("default"))) void name(HWND, HINSTANCE, LPSTR arguments, int) { \
    Record(#name, arguments);                                                                           \
  }

RECORDED(RunInstallPort)
RECORDED(RunRemovePort)
RECORDED(RunInstallModem)
RECORDED(RunRemoveModem)
RECORDED(RunNetInstall)
RECORDED(RunNetRemove)
RECORDED(RunAudioInstall)
RECORDED(RunAudioRemove)
RECORDED(RunRemoveDevice)
