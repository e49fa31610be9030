// The HID bridge's scenario: Corvale starts as a server on the emulated
// stack (a radio plugged in, the stack server running), a person opens its
// window from the notification area, inquires, and sees two devices.
#include "HidServiceRecord.h"
#include "hidbridge_computer.h"
#include "MainFrm.h"
#include "Pendry.h"
#include "PendryView.h"
#include "scenario.h"
#include "suite/clock.h"
#include "suite/driver.h"
#include "suite/menus.h"
#include "suite/tray.h"
#include "world.h"

namespace {
namespace driver = suite::driver;
}  // namespace

SUITE_DEMO_SCENARIO("hidbridge", "Corvale starts as a server, lives in the notification area and lists two devices") {
  out.Step("This PC: a Bluetooth radio on USB, the stack installed and its server running, two devices nearby");
  CorvaleComputer computer;
  if (!computer.Ready()) return false;
  auto& world = btworld::World::Get();
  world.AddDevice({{0x00, 0x0A, 0x3A, 0x10, 0x20, 0x01}, {0x00, 0x01, 0x0C}, "Studio laptop"});
  world.AddDevice({{0x00, 0x0A, 0x3A, 0x10, 0x20, 0x02}, {0x00, 0x02, 0x0C}, "Pocket phone"});
  out.Sayf("radio %s, stack server running", CorvaleComputer::kRadioId);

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
      ShowScreen(out);

      out.Step("A double-click on the tray icon opens the window");
      suite::tray::ClickIcon(g_pView->m_hWnd, TRAY_ICON_ID, suite::tray::Click::double_);
      driver::Settle();
      ShowScreen(out);

      out.Step("Click \"Inquire devices\": the list fills during the ten seconds of the inquiry");
      driver::ClickToolbarButton(g_pMainFrame->m_wndToolBar.m_hWnd, ID_INQUIRE);
      suite::clock::AdvanceBy(15000);
      driver::Settle();
      ShowScreen(out);
      ok = g_pView->GetListCtrl().GetItemCount() == 2;
      if (!ok) out.Say("unexpected: two rows were expected");

      out.Step("\"Exit\" from the tray menu: the threads stop, the record and the tray icon go");
      suite::tray::ClickIcon(g_pView->m_hWnd, TRAY_ICON_ID, suite::tray::Click::right);
      driver::Settle();
      ShowScreen(out);
      if (!suite::menus::Choose(ID_TRAY_EXIT)) ::PostMessageA(g_hMainFrame, WM_CLOSE, 0, 0);
    } else {
      out.Say("unexpected: the program did not come up");
      ShowScreen(out);
    }
    ok = WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0 && ok;
    CloseHandle(thread);
    out.Sayf("program ended; published records left: %zu", world.LocalRecords().size());
  }
  return ok;
}
