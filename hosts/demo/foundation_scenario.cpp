// The foundation's scenario: the suite clock and the registry at work,
// with the remembered peer the HID bridge keeps (17 characters, no NUL).
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "scenario.h"
#include "suite/clock.h"
#include "windows.h"

namespace {

struct Worker {
  HANDLE done = nullptr;
  std::string key;
};

DWORD WINAPI RememberPeerLater(LPVOID parameter) {
  auto* w = static_cast<Worker*>(parameter);
  Sleep(60000);  // a minute of the suite clock
  HKEY key;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, w->key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, &disposition) == ERROR_SUCCESS) {
    const char peer[] = "00:0A:3A:58:E2:1F";
    RegSetValueExA(key, "KnownDevice", 0, REG_SZ, reinterpret_cast<const BYTE*>(peer), 17);
    DWORD one = 1;
    RegSetValueExA(key, "HIDReconnectInitiate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }
  SetEvent(w->done);
  return 0;
}

std::string Seconds(uint64_t ms) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f s", ms / 1000.0);
  return buffer;
}

}  // namespace

SUITE_DEMO_SCENARIO("clock-and-registry", "The suite clock moves time only when every thread waits; the registry keeps typed values") {
  const uint64_t start = suite::clock::Now();
  out.Step(suite::clock::IsVirtual() ? "The suite clock runs on virtual time." : "The suite clock runs on wall time.");
  out.Sayf("GetTickCount() = %u", GetTickCount());

  Worker worker;
  worker.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  worker.key = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007";
  out.Step("A worker thread sleeps for 60 s, then remembers a peer in the registry.");
  HANDLE thread = CreateThread(nullptr, 0, RememberPeerLater, &worker, 0, nullptr);

  out.Step("The main thread waits 20 s for it, and gives up.");
  const DWORD first = WaitForSingleObject(worker.done, 20000);
  out.Sayf("WaitForSingleObject -> %s after %s", first == WAIT_TIMEOUT ? "WAIT_TIMEOUT" : "signalled",
           Seconds(suite::clock::Now() - start).c_str());

  out.Step("It waits again without a limit.");
  const DWORD second = WaitForSingleObject(worker.done, INFINITE);
  out.Sayf("WaitForSingleObject -> %s after %s", second == WAIT_OBJECT_0 ? "WAIT_OBJECT_0" : "failed",
           Seconds(suite::clock::Now() - start).c_str());
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(worker.done);

  out.Step("The values read back from the hive:");
  const char* hive = std::getenv("SUITE_HIVE");
  out.Sayf("hive file: %s", hive ? hive : "(the default)");
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, worker.key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    out.Say("the key is missing");
    return false;
  }
  bool ok = first == WAIT_TIMEOUT && second == WAIT_OBJECT_0;
  for (DWORD i = 0;; ++i) {
    char name[256];
    BYTE data[256];
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    if (type == REG_DWORD) {
      DWORD v;
      std::memcpy(&v, data, sizeof v);
      out.Sayf("%-22s REG_DWORD  0x%08x", name, v);
    } else {
      out.Sayf("%-22s REG_SZ     %u bytes \"%.*s\"", name, dataSize, int(dataSize), reinterpret_cast<char*>(data));
      ok = ok && type == REG_SZ && dataSize == 17;
    }
  }
  RegCloseKey(key);
  out.Say("(suite-reg query \"HKLM\\" + worker.key + "\" shows the same.)");
  return ok;
}
