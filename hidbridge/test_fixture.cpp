// The HID bridge's test fixture: the computer prepared for Corvale and the
// program run in-process.
#include "test_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "MainFrm.h"
#include "suite/clock.h"
#include "suite/devices.h"
#include "suite/driver.h"
#include "suite/renderer.h"

extern char** environ;

namespace hidtest {

namespace {
// Ends the process and waits (a few seconds at most) until it is reaped:
// until then the process list still shows it under its name.
void EndProcess(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  suite::clock::BlockingRegion outside;
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 500 && std::filesystem::exists(proc); ++i) usleep(10000);
}

// {36FC9E60-C465-11CF-8056-444553540000}
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
}  // namespace

std::string ScratchDir() { return std::getenv("SUITE_TEST_DIR"); }

btworld::RemoteDevice& AddPairedDevice(const btworld::Radio& radio, std::vector<btworld::Address> localRadios) {
  btworld::World& world = btworld::World::Get();
  if (localRadios.empty()) localRadios.push_back(world.LocalRadio().address);
  btworld::RemoteDevice& device = world.AddDevice(radio);
  const btworld::LinkKey key = btworld::linkkeys::Generate();
  btworld::linkkeys::Write(radio.address, key);
  for (const auto& local : localRadios) device.SetLinkKey(local, key);
  return device;
}

void InstallUsbDevice(const std::string& instanceId, bool present) {
  suite::devices::Device device;
  device.instanceId = instanceId;
  device.classGuid = kUsbClass;
  device.className = "USB";
  device.description = "USB device";
  device.present = present;
  ASSERT_TRUE(suite::devices::Install(device)) << instanceId;
}

void SetInstallDir(const std::string& dir) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessary\\Install", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::string text = dir + "/";
  RegSetValueExA(key, "INSTALLDIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

std::string PlaceStandIn(const std::string& dir) {
  const std::string target = dir + "/Halvern.exe";
  std::filesystem::copy_file(HALVERN_STANDIN, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

StackServer::StackServer() {
  const std::string program = PlaceStandIn(ScratchDir());
  const std::string pidFile = ScratchDir() + "/halvern.pid";
  setenv("HALVERN_PID_FILE", pidFile.c_str(), 1);
  pid_t parent = 0;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  if (posix_spawn(&parent, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    waitpid(parent, &status, 0);
    std::ifstream(pidFile) >> pid_;
  }
  EXPECT_GT(pid_, 0) << "the stand-in stack server did not start";
}

StackServer::~StackServer() { EndProcess(pid_); }

void StackServer::EndStarted(const std::string& pidFile) {
  // The program may see the server before the stand-in has written its id.
  int pid = 0;
  {
    suite::clock::BlockingRegion outside;
    for (int i = 0; i < 500 && pid <= 0; ++i) {
      std::ifstream(pidFile) >> pid;
      if (pid <= 0) usleep(10000);
    }
  }
  EndProcess(pid);
}

Program::Program(std::shared_ptr<suite::machine::Machine> machine) : machine_(std::move(machine)) {}

Program::~Program() {
  if (thread_ && !Ended()) Stop();
  if (thread_) CloseHandle(thread_);
  delete app_;
}

bool Program::Start() {
  suite::machine::Scope on(machine_);
  app_ = new CPendryApp;
  thread_ = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD { return static_cast<DWORD>(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW)); },
      nullptr, 0, nullptr);
  const bool up =
      suite::driver::WaitUntil([&] { return (View() && View()->m_pSdpService) || Ended(); }, 120000);
  suite::driver::Settle();
  return up && !Ended();
}

bool Program::Stop() {
  if (HWND frame = Frame(); frame && ::IsWindow(frame)) ::PostMessageA(frame, WM_CLOSE, 0, 0);
  return Ended(60000);
}

bool Program::Ended(DWORD waitMs) { return thread_ && WaitForSingleObject(thread_, waitMs) == WAIT_OBJECT_0; }

void Program::OnUi(std::function<void()> work) {
  ASSERT_NE(View(), nullptr);
  auto done = std::make_shared<std::atomic<bool>>(false);
  View()->RunOnViewThread([done, work = std::move(work)] {
    work();
    *done = true;
  });
  // The thread may be asleep when the work is handed over (a notice that
  // stays up a second, a tray icon that blinks for five).
  ASSERT_TRUE(suite::driver::WaitUntil([&] { return done->load(); }, 60000));
  suite::driver::Settle();
}

HWND Program::List() const { return View() ? View()->m_hWnd : nullptr; }

int Program::RowOf(const BD_ADDR address) const {
  return On([&] {
    CListCtrl& list = View()->GetListCtrl();
    CSharedLock lock;
    for (int row = 0; row < list.GetItemCount(); ++row) {
      const auto* record = reinterpret_cast<const DeviceRecord*>(list.GetItemData(row));
      if (record && std::memcmp(record->address, address, BD_ADDR_LEN) == 0) return row;
    }
    return -1;
  });
}

void Computer::SetUp() {
  InstallUsbDevice(kRadioId);
  SetInstallDir(ScratchDir());
  server_ = new StackServer;
}

void Computer::TearDown() { delete server_; }

std::string Screen() { return "What a person sees:\n" + suite::render::Desktop(); }

}  // namespace hidtest
