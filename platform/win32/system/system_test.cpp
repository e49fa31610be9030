// Processes, tool-help snapshots, the device tree through the setup API
// and the configuration manager, and the power status.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "cfgmgr32.h"
#include "setupapi.h"
#include "suite/devices.h"
#include "suite/power.h"
#include "tlhelp32.h"
#include "windows.h"

namespace {

using suite::devices::Device;

const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kModemClass = {0x4D36E96D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
const GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

std::vector<std::string> InstanceIds(const GUID* cls, DWORD flags) {
  HDEVINFO set = SetupDiGetClassDevsA(cls, nullptr, nullptr, flags);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  std::vector<std::string> ids;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    char id[200];
    EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof id, nullptr));
    ids.push_back(id);
  }
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
  SetupDiDestroyDeviceInfoList(set);
  return ids;
}

TEST(Devices, ClassSetsListThePresentDevicesOfTheirClass) {
  ASSERT_TRUE(suite::devices::Install({.instanceId = "USB\\VID_0A12&PID_0001\\5&1A2B&0&2",
                                       .classGuid = kUsbClass, .className = "USB", .description = "Radio"}));
  ASSERT_TRUE(suite::devices::Install({.instanceId = "USB\\VID_046D&PID_C016\\6&3C&0&1", .classGuid = kUsbClass,
                                       .className = "USB", .description = "Mouse"}));
  ASSERT_TRUE(suite::devices::Install({.instanceId = "USB\\VID_0A5C&PID_2039\\7&1&0&1", .classGuid = kUsbClass,
                                       .className = "USB", .present = false}));
  ASSERT_TRUE(suite::devices::Install({.instanceId = "ROOT\\MODEM\\0000", .classGuid = kModemClass,
                                       .className = "Modem"}));
  EXPECT_FALSE(suite::devices::Install({.instanceId = "USB\\ONLY_TWO_PARTS"}));

  EXPECT_EQ(InstanceIds(&kUsbClass, DIGCF_PRESENT),
            (std::vector<std::string>{"USB\\VID_046D&PID_C016\\6&3C&0&1", "USB\\VID_0A12&PID_0001\\5&1A2B&0&2"}));
  EXPECT_EQ(InstanceIds(&kUsbClass, 0).size(), 3u) << "absent devices too without DIGCF_PRESENT";
  EXPECT_EQ(InstanceIds(nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT).size(), 3u);

  HDEVINFO set = SetupDiGetClassDevsA(&kUsbClass, nullptr, nullptr, DIGCF_PRESENT);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &data));
  EXPECT_TRUE(data.ClassGuid == kUsbClass);
  char small[8];
  DWORD needed = 0;
  EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &data, small, sizeof small, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 33u);
  BYTE desc[64];
  DWORD type = 0;
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_DEVICEDESC, &type, desc, sizeof desc, nullptr));
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_STREQ(reinterpret_cast<char*>(desc), "Radio");
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_FRIENDLYNAME, &type, desc, sizeof desc, nullptr));
  data.cbSize = 4;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
  SetupDiDestroyDeviceInfoList(set);
  EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
}

TEST(Devices, TheTreeWalksDepthFirstFromTheRoot) {
  suite::devices::Install({.instanceId = "ROOT\\MODEM\\0000", .classGuid = kModemClass, .className = "Modem",
                           .description = "Bluetooth Modem", .hardwareIds = {"BTMODEM"}});
  suite::devices::Install({.instanceId = "BTH\\PORT\\1", .classGuid = kPortsClass, .className = "Ports",
                           .driver = "{4D36E978-E325-11CE-BFC1-08002BE10318}\\0003"});
  suite::devices::Install({.instanceId = "BTH\\PORT\\2", .classGuid = kPortsClass, .className = "Ports",
                           .parent = "BTH\\PORT\\1"});
  DEVINST root = 0;
  ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), DWORD(CR_SUCCESS));
  std::vector<std::string> visited;
  // child, then sibling, then the parent's next sibling
  DEVINST node = 0;
  ASSERT_EQ(CM_Get_Child(&node, root, 0), DWORD(CR_SUCCESS));
  for (;;) {
    char id[200];
    ASSERT_EQ(CM_Get_Device_IDA(node, id, sizeof id, 0), DWORD(CR_SUCCESS));
    visited.push_back(id);
    DEVINST next = 0;
    if (CM_Get_Child(&next, node, 0) == CR_SUCCESS) {
      node = next;
      continue;
    }
    while (CM_Get_Sibling(&next, node, 0) != CR_SUCCESS) {
      DEVINST parent = 0;
      if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS || parent == root) goto done;
      node = parent;
    }
    node = next;
  }
done:
  EXPECT_EQ(visited, (std::vector<std::string>{"BTH\\PORT\\1", "BTH\\PORT\\2", "ROOT\\MODEM\\0000"}));

  DEVINST modem = 0;
  ASSERT_EQ(CM_Locate_DevNodeA(&modem, "ROOT\\MODEM\\0000", 0), DWORD(CR_SUCCESS));
  char text[64];
  ULONG length = sizeof text;
  ASSERT_EQ(CM_Get_DevNode_Registry_PropertyA(modem, CM_DRP_CLASS, nullptr, text, &length, 0), DWORD(CR_SUCCESS));
  EXPECT_STREQ(text, "Modem");
  length = 2;
  EXPECT_EQ(CM_Get_DevNode_Registry_PropertyA(modem, CM_DRP_DEVICEDESC, nullptr, text, &length, 0),
            DWORD(CR_BUFFER_SMALL));
  EXPECT_EQ(length, 16u);

  HKEY hardware = nullptr;
  EXPECT_EQ(CM_Open_DevNode_Key(modem, KEY_READ, 0, RegDisposition_OpenExisting, &hardware, CM_REGISTRY_HARDWARE),
            DWORD(CR_NO_SUCH_REGISTRY_KEY));
  ASSERT_EQ(CM_Open_DevNode_Key(modem, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &hardware, CM_REGISTRY_HARDWARE),
            DWORD(CR_SUCCESS));
  RegSetValueExA(hardware, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>("COM5"), 5);
  RegCloseKey(hardware);
  HKEY check = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\MODEM\\0000\\Device Parameters",
                          0, KEY_READ, &check),
            ERROR_SUCCESS);
  RegCloseKey(check);
  EXPECT_EQ(CM_Locate_DevNodeA(&node, "ROOT\\NOSUCH\\0", 0), DWORD(CR_NO_SUCH_DEVNODE));
  EXPECT_TRUE(suite::devices::Remove("BTH\\PORT\\2"));
  EXPECT_FALSE(suite::devices::Find("BTH\\PORT\\2"));
}

std::string Scratch() { return std::getenv("SUITE_TEST_DIR"); }

TEST(Processes, ToolHelpFoundThroughKernel32SeesAProgramByItsFileName) {
  const std::string program = Scratch() + "/Halvern.exe";
  std::filesystem::copy_file("/bin/sleep", program);
  ASSERT_GT(WinExec((program + " 30").c_str(), SW_SHOWDEFAULT), 31u);
  EXPECT_EQ(WinExec((Scratch() + "/Missing.exe").c_str(), SW_SHOWDEFAULT), UINT(ERROR_FILE_NOT_FOUND));

  HMODULE kernel = GetModuleHandleA("Kernel32");
  ASSERT_NE(kernel, nullptr);
  auto snap = reinterpret_cast<HANDLE(WINAPI*)(DWORD, DWORD)>(GetProcAddress(kernel, "CreateToolhelp32Snapshot"));
  auto first = reinterpret_cast<BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32)>(GetProcAddress(kernel, "Process32First"));
  auto next = reinterpret_cast<BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32)>(GetProcAddress(kernel, "Process32Next"));
  ASSERT_TRUE(snap && first && next);

  bool found = false;
  for (int attempt = 0; attempt < 200 && !found; ++attempt) {
    HANDLE s = snap(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL ok = first(s, &e); ok; ok = next(s, &e)) {
      // Only the child this test started: the snapshot is scoped to this
      // test's processes, and a stranger's process is never signalled.
      if (std::string(e.szExeFile) == "Halvern.exe" && e.th32ParentProcessID == DWORD(getpid())) {
        found = true;
        kill(static_cast<pid_t>(e.th32ProcessID), SIGTERM);
      }
    }
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    CloseHandle(s);
    if (!found) usleep(10000);
  }
  EXPECT_TRUE(found);
}

// The ids of the processes in a snapshot whose file name is `file`.
std::vector<DWORD> ProcessesNamed(const std::string& file) {
  std::vector<DWORD> pids;
  HANDLE s = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(s, &e); ok; ok = Process32Next(s, &e))
    if (file == e.szExeFile) pids.push_back(e.th32ProcessID);
  CloseHandle(s);
  return pids;
}

TEST(Processes, AScopedSnapshotShowsOnlyTheProcessesOfItsScope) {
  // One stack server of ours, and one of another test run on this computer.
  const std::string program = Scratch() + "/Halvern.exe";
  std::filesystem::copy_file("/bin/sleep", program);
  PROCESS_INFORMATION ours{};
  std::string line = program + " 30";
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &ours));
  const std::string scope = std::getenv("SUITE_PROCESS_SCOPE");
  setenv("SUITE_PROCESS_SCOPE", (scope + "-another-run").c_str(), 1);
  PROCESS_INFORMATION theirs{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &theirs));
  setenv("SUITE_PROCESS_SCOPE", scope.c_str(), 1);

  EXPECT_EQ(ProcessesNamed("Halvern.exe"), std::vector<DWORD>{ours.dwProcessId});
  EXPECT_EQ(ProcessesNamed(std::filesystem::path(std::filesystem::read_symlink("/proc/self/exe")).filename()),
            std::vector<DWORD>{DWORD(getpid())})
      << "the caller is always in its own scope";
  unsetenv("SUITE_PROCESS_SCOPE");
  const auto all = ProcessesNamed("Halvern.exe");
  for (DWORD pid : {ours.dwProcessId, theirs.dwProcessId})
    EXPECT_NE(std::find(all.begin(), all.end(), pid), all.end()) << "without a scope, a program sees every process";
  setenv("SUITE_PROCESS_SCOPE", scope.c_str(), 1);
  for (auto* info : {&ours, &theirs}) {
    TerminateProcess(info->hProcess, 1);
    WaitForSingleObject(info->hProcess, INFINITE);
    CloseHandle(info->hProcess);
    CloseHandle(info->hThread);
  }
}

TEST(Processes, CreateProcessGivesAHandleThatWaitsForTheProgram) {
  char line[] = "/bin/sh -c \"sleep 0.2; exit 3\"";
  PROCESS_INFORMATION info{};
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  const uint64_t before = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 100), WAIT_OBJECT_0) << "virtual time waits for a running program";
  EXPECT_LT(GetTickCount64() - before, 100u);
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  char missing[] = "/nonexistent/RUNDLL.EXE x";
  EXPECT_FALSE(CreateProcessA(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Power, MachinesStartOnMainsAndTestsCanUnplugThem) {
  SYSTEM_POWER_STATUS s{};
  ASSERT_TRUE(GetSystemPowerStatus(&s));
  EXPECT_EQ(s.ACLineStatus, 1);
  suite::power::Current().OnBattery(20);
  ASSERT_TRUE(GetSystemPowerStatus(&s));
  EXPECT_EQ(s.ACLineStatus, 0);
  EXPECT_EQ(s.BatteryLifePercent, 20);
}

}  // namespace
