// The HID bridge's scenario: Corvale starts as a server on the emulated
// stack (a radio plugged in, the stack server running), a person opens its
// window from the notification area, inquires, and sees two devices.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "HidServiceRecord.h"
#include "MainFrm.h"
#include "Pendry.h"
#include "PendryView.h"
#include "scenario.h"
#include "suite/clock.h"
#include "suite/devices.h"
#include "suite/driver.h"
#include "suite/menus.h"
#include "suite/renderer.h"
#include "suite/tray.h"
#include "world.h"

extern char** environ;

namespace {

namespace driver = suite::driver;

void Show(suite::demo::Output& out) {
  const std::string screen = suite::render::Desktop();
  for (size_t start = 0, end; start < screen.size(); start = end + 1) {
    end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    out.Say("  | " + screen.substr(start, end - start));
  }
}

// A stand-in for the stack server: a program that sleeps, copied under the
// server's name into the install folder and started outside the clock.
pid_t StartStackServer(const std::string& dir) {
  const std::string program = dir + "/Halvern.exe";
  std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("600"), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

}  // namespace

SUITE_DEMO_SCENARIO("hidbridge", "Corvale starts as a server, lives in the notification area and lists two devices") {
  std::string dir = (std::filesystem::temp_directory_path() / "corvale-demo-XXXXXX").string();
  if (!mkdtemp(dir.data())) return false;

  out.Step("This PC: a Bluetooth radio on USB, the stack installed and its server running, two devices nearby");
  suite::devices::Device radio;
  radio.instanceId = "USB\\VID_0A12&PID_0001\\5&2A3B&0&1";
  radio.classGuid = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  radio.className = "USB";
  radio.description = "Bluetooth USB radio";
  suite::devices::Install(radio);
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessary\\Install", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  const std::string installDir = dir + "/";
  RegSetValueExA(key, "INSTALLDIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(installDir.c_str()),
                 static_cast<DWORD>(installDir.size() + 1));
  RegCloseKey(key);
  const pid_t server = StartStackServer(dir);
  auto& world = btworld::World::Get();
  world.AddDevice({{0x00, 0x0A, 0x3A, 0x10, 0x20, 0x01}, {0x00, 0x01, 0x0C}, "Studio laptop"});
  world.AddDevice({{0x00, 0x0A, 0x3A, 0x10, 0x20, 0x02}, {0x00, 0x02, 0x0C}, "Pocket phone"});
  out.Sayf("radio %s, stack server %s", radio.instanceId.c_str(), server > 0 ? "running" : "missing");

  out.Step("Corvale starts: the checks pass, seven server pairs listen, the HID record is published");
  bool ok = true;
  {
    CPendryApp app;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD { return static_cast<DWORD>(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW)); },
        nullptr, 0, nullptr);
    ok = driver::WaitUntil([] { return g_pView && g_pView->m_pSdpService; }, 60000);
    driver::Settle();
    if (ok) {
      out.Sayf("listening on 0x%04X: %zu, on 0x%04X: %zu; published records: %zu", hidrecord::kControlPsm,
               world.Listeners(hidrecord::kControlPsm), hidrecord::kInterruptPsm,
               world.Listeners(hidrecord::kInterruptPsm), world.LocalRecords().size());
      out.Say("The window stays hidden; the program lives in the notification area:");
      Show(out);

      out.Step("A double-click on the tray icon opens the window");
      suite::tray::ClickIcon(g_pView->m_hWnd, TRAY_ICON_ID, suite::tray::Click::double_);
      driver::Settle();
      Show(out);

      out.Step("Click \"Inquire devices\": the list fills during the ten seconds of the inquiry");
      driver::ClickToolbarButton(g_pMainFrame->m_wndToolBar.m_hWnd, ID_INQUIRE);
      suite::clock::AdvanceBy(15000);
      driver::Settle();
      Show(out);
      ok = g_pView->GetListCtrl().GetItemCount() == 2;
      if (!ok) out.Say("unexpected: two rows were expected");

      out.Step("\"Exit\" from the tray menu: the threads stop, the record and the tray icon go");
      suite::tray::ClickIcon(g_pView->m_hWnd, TRAY_ICON_ID, suite::tray::Click::right);
      driver::Settle();
      Show(out);
      if (!suite::menus::Choose(ID_TRAY_EXIT)) ::PostMessageA(g_hMainFrame, WM_CLOSE, 0, 0);
    } else {
      out.Say("unexpected: the program did not come up");
      Show(out);
    }
    ok = WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0 && ok;
    CloseHandle(thread);
    out.Sayf("program ended; published records left: %zu", world.LocalRecords().size());
  }
  if (server > 0) kill(server, SIGKILL);
  std::filesystem::remove_all(dir);
  return ok;
}
