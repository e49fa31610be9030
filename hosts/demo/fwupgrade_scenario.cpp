// The firmware tool's scenario: a DFU file for this PC's radio is made
// from a raw image by dfu-suffix, a person chooses it in Quorn, starts the
// download, watches the progress, and the radio comes back running the new
// firmware.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BtIf.h"
#include "Quorn.h"
#include "hidbridge_computer.h"
#include "QuornResource.h"
#include "scenario.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/driver.h"
#include "suite/file_dialogs.h"

namespace {

namespace driver = suite::driver;

constexpr const char* kCaption = "Bluetooth Device Firmware Upgrade";

bool RadioVersion(DEV_VER_INFO& info) { return CBtIf().GetLocalDeviceVersionInfo(&info) != FALSE; }

}  // namespace

SUITE_DEMO_SCENARIO("firmware-upgrade", "Quorn puts a DFU file made by dfu-suffix on the local radio") {
  DEV_VER_INFO before{};
  if (!RadioVersion(before)) return false;
  out.Stepf("This PC's radio: vendor 0x%04X, product 0x%04X, firmware 0x%04X", before.vendor_id, before.product_id,
            before.firmware_version);

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("suite-demo-dfu-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "radio-0210.dfu").string();
  {
    std::ofstream image(path, std::ios::binary);
    for (int i = 0; i < 40000; ++i) image.put(static_cast<char>(i * 7));
  }
  out.Step("A raw image of 40000 bytes becomes a DFU file for this radio, firmware 0x0210:");
  char command[512];
  std::snprintf(command, sizeof(command), "dfu-suffix -v %04x -p %04x -d 0210 --add '%s' > /dev/null 2>&1",
                before.vendor_id, before.product_id, path.c_str());
  out.Sayf("$ %s", command);
  bool ok;
  {
    suite::clock::BlockingRegion outside;
    ok = std::system(command) == 0;
  }
  if (!ok) {
    out.Say("dfu-suffix failed (is Debian's dfu-util installed? scripts/setup installs it)");
    std::filesystem::remove_all(folder);
    return false;
  }

  out.Step("Quorn starts: its dialog is idle");
  HMODULE resources = LoadLibraryA("QuornDemo.dll");
  if (!resources) return false;
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(resources));
  CQuornApp app;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD { return static_cast<DWORD>(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW)); },
      nullptr, 0, nullptr);
  HWND dialog = driver::WaitForWindow({.title = kCaption});
  ok = dialog != nullptr;
  if (ok) {
    ShowScreen(out);

    out.Step("\"Browse...\": the file is chosen in the open dialog");
    driver::ClickButton(dialog, IDC_BROWSE);
    ok = suite::file_dialogs::Answer(path) &&
         driver::WaitUntil([&] { return driver::TextOf(driver::FindControl(dialog, IDC_FILENAME)) == path; });

    out.Step("\"Start\": the radio detaches and the image goes over in blocks; a second in:");
    driver::ClickButton(dialog, IDOK);
    suite::clock::AdvanceBy(1000);
    driver::Settle();
    ShowScreen(out);

    out.Step("The radio restarts on the new firmware; Quorn says the upgrade is complete");
    HWND done = driver::WaitForWindow({.title = "Device Firmware Upgrade Complete"}, 60000);
    ok = ok && done != nullptr;
    ShowScreen(out);
    if (done) driver::ClickButton(done, IDOK);
    driver::Settle();

    DEV_VER_INFO after{};
    ok = ok && RadioVersion(after) && after.firmware_version == 0x0210;
    out.Sayf("the radio now reports firmware 0x%04X", after.firmware_version);

    out.Step("\"Exit\" closes Quorn");
    driver::ClickButton(dialog, IDCANCEL);
  }
  ok = WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0 && ok;
  CloseHandle(thread);
  AfxSetResourceHandle(AfxGetInstanceHandle());
  FreeLibrary(resources);
  std::filesystem::remove_all(folder);
  return ok;
}
