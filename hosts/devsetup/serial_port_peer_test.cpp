// A Bluetooth serial port installed with bt-setup, used by socat (Debian's,
// nobody's here) as a person would use the port: it opens the port's
// terminal, talks to the serial device of the virtual world and hears it
// answer; removing the port takes its terminal away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <windows.h>

#include "run_command.h"

namespace {

using suite::test::RunCommand;
using testing::HasSubstr;

std::string DevicePath(const std::string& instanceId) {
  HKEY key = nullptr;
  const std::string path = "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId + "\\Device Parameters";
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char text[256] = {};
  DWORD type = 0, size = sizeof text - 1;
  const bool ok = RegQueryValueExA(key, "DevicePath", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                  ERROR_SUCCESS;
  RegCloseKey(key);
  return ok ? text : "";
}

// Polls on real time: the port's service is another process.
template <typename Condition>
bool Within(int ms, Condition condition) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

TEST(SerialPortPeer, SocatTalksToTheWorldsSerialDeviceThroughTheInstalledPort) {
  setenv("SUITE_WINDOWS_VERSION", "XP", 1);
  ASSERT_THAT(RunCommand(BT_SETUP " install port 2>&1"), HasSubstr("COM1\ninstall port: done"));
  std::string terminal;
  ASSERT_TRUE(Within(10000, [&] { return !(terminal = DevicePath("BLUETOOTH_BUS\\BLUETOOTHPORT\\0000")).empty(); }))
      << "the port got no terminal";

  const std::string heard =
      RunCommand("printf 'AT hello over the air\\n' | timeout 20 socat -t 2 - FILE:" + terminal + ",raw,echo=0");
  EXPECT_EQ(heard, "AT hello over the air\n");

  ASSERT_THAT(RunCommand(BT_SETUP " remove port 0 2>&1"), HasSubstr("remove port: done"));
  EXPECT_TRUE(Within(5000, [&] { return access(terminal.c_str(), F_OK) != 0; })) << terminal << " is still there";
  EXPECT_THAT(RunCommand(BT_SETUP " list 2>&1"), HasSubstr("no serial ports or modems"));
}

}  // namespace
