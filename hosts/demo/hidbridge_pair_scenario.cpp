// The HID bridge's two-PC scenario: two copies of Corvale, each on a PC of
// its own with its own radio; the client connects to the server, takes
// control with Ctrl+F1 and types "hello", and the server's desktop shows
// what it received.
#include <cstring>
#include <memory>
#include <string>

#include "MainFrm.h"
#include "Pendry.h"
#include "PendryView.h"
#include "hidbridge_computer.h"
#include "scenario.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "suite/machine.h"
#include "world.h"

namespace {

namespace driver = suite::driver;
namespace machine = suite::machine;

// One PC with its radio and its copy of the program.
class Pc {
 public:
  Pc(const char* name, UINT8 last) : machine_(machine::Create(name)) {
    btworld::Radio radio;
    radio.address = {0x00, 0x0A, 0x3A, 0x5E, 0x00, last};
    radio.deviceClass = {0x00, 0x01, 0x04};
    radio.name = std::string(name) + " PC";
    std::memcpy(address_, radio.address.data(), BD_ADDR_LEN);
    btworld::World::Get().AddLocalRadio(machine_, radio);
  }
  bool Start() {
    machine::Scope on(machine_);
    app_ = std::make_unique<CPendryApp>();
    thread_ = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD { return static_cast<DWORD>(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW)); },
        nullptr, 0, nullptr);
    return driver::WaitUntil([] { return g_pView && g_pView->m_pSdpService; }, 60000);
  }
  template <class Work>
  auto On(Work&& work) const {
    machine::Scope on(machine_);
    return work();
  }
  const BD_ADDR& Address() const { return address_; }
  ~Pc() {
    if (!thread_) return;
    if (HWND frame = On([] { return g_hMainFrame; })) ::PostMessageA(frame, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread_, 60000);
    CloseHandle(thread_);
    On([&] { app_.reset(); });
  }

 private:
  std::shared_ptr<machine::Machine> machine_;
  BD_ADDR address_{};
  std::unique_ptr<CPendryApp> app_;
  HANDLE thread_ = nullptr;
};

// The keys injected on the calling thread's machine: "H down, H up ...",
// and the text they type.
std::string InjectedKeys(std::string* typed) {
  std::string line;
  for (const auto& e : suite::desktop::Current().Log()) {
    if (e.kind != suite::desktop::InputEvent::Kind::key || !e.injected) continue;
    const bool up = e.flags & KEYEVENTF_KEYUP;
    if (!line.empty()) line += ", ";
    line += std::string(1, static_cast<char>(e.vk)) + (up ? " up" : " down");
    if (!up && typed) *typed += static_cast<char>(std::tolower(e.vk));
  }
  return line;
}

}  // namespace

SUITE_DEMO_SCENARIO("hidbridge-pair",
                    "Two copies of Corvale share one keyboard: the client takes control and types \"hello\"") {
  out.Step("Two PCs, each with a Bluetooth radio, the stack and Corvale");
  CorvaleComputer computer;
  if (!computer.Ready()) return false;
  Pc server("Server", 0x51), client("Client", 0xC1);
  if (!server.Start() || !client.Start()) {
    out.Say("unexpected: a copy did not come up");
    return false;
  }
  driver::Settle();
  out.Say("both copies listen as servers and publish their HID record");

  out.Step("At the client PC: open the window, inquire, select the server and click \"Connect\"");
  const int row = client.On([&] {
    ::ShowWindow(g_hMainFrame, SW_SHOW);
    driver::ClickToolbarButton(g_pMainFrame->m_wndToolBar.m_hWnd, ID_INQUIRE);
    suite::clock::AdvanceBy(15000);
    driver::Settle();
    CListCtrl& list = g_pView->GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i) {
      const auto* record = reinterpret_cast<const DeviceRecord*>(list.GetItemData(i));
      if (record && std::memcmp(record->address, server.Address(), BD_ADDR_LEN) == 0) return i;
    }
    return -1;
  });
  if (row < 0) {
    out.Say("unexpected: the server was not found");
    return false;
  }
  client.On([&] {
    suite::controls::ClickListRow(g_pView->m_hWnd, row);
    driver::Settle();
    driver::ClickToolbarButton(g_pMainFrame->m_wndToolBar.m_hWnd, ID_CONNECT);
  });
  const bool connected = driver::WaitUntil([&] {
    return client.On([] { return g_pView->m_bClientConnected; }) && server.On([] { return SlaveCount; }) == 1;
  });
  suite::clock::AdvanceBy(1500);
  driver::Settle();
  if (!connected) {
    out.Say("unexpected: the copies did not connect");
    return false;
  }
  out.Say("connected; the client's window:");
  client.On([&] { ShowScreen(out); });

  out.Step("The client's person presses Ctrl+F1: its keyboard and mouse now drive the server");
  client.On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
  const bool capturing = driver::WaitUntil([&] {
    return client.On([] { return g_bRemoteControl; }) && server.On([] { return SlaveControlCount; }) == 1;
  });
  suite::clock::AdvanceBy(1500);
  driver::Settle();
  out.Sayf("client capturing: %s; clients in control of the server: %d", capturing ? "yes" : "no",
           server.On([] { return SlaveControlCount; }));

  out.Step("... and types \"hello\" on the client's keyboard");
  server.On([] { suite::desktop::Current().ClearLog(); });
  client.On([] { driver::TypeText("hello"); });
  suite::clock::AdvanceBy(500);
  driver::Settle();
  std::string typed;
  const std::string keys = server.On([&] { return InjectedKeys(&typed); });
  out.Say("the server's desktop received: " + keys);
  out.Say("which types: \"" + typed + "\"");

  out.Step("Ctrl+F1 again: the client's keyboard and mouse are its own again");
  client.On([] { driver::PressChord({VK_CONTROL}, VK_F1); });
  const bool back = driver::WaitUntil([&] { return !client.On([] { return g_bRemoteControl; }); });
  suite::clock::AdvanceBy(500);
  driver::Settle();
  out.Sayf("client capturing: %s", back ? "no" : "yes");
  return connected && capturing && typed == "hello" && back;
}
