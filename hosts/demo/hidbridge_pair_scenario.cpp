// The HID bridge's two-PC scenario: two copies of Corvale, each on a PC of
// its own with its own radio; the two PCs pair with a passkey, the client
// connects to the server, takes control with Ctrl+F1 and types "hello",
// and the server's desktop shows what it received.  A third PC that does
// not know the passkey tries to connect too and is refused.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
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
#include "suite/message_boxes.h"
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
    radio_ = radio.address;
    btworld::World::Get().AddLocalRadio(machine_, radio);
  }
  // What the person at this PC types when the stack asks for a passkey.
  void EnterPasskey(const std::string& passkey) {
    machine::Scope on(machine_);
    btworld::World::Get().SetPairingAgent(btworld::PasskeyAgent(passkey));
  }
  const btworld::Address& Radio() const { return radio_; }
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
  btworld::Address radio_{};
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

// A passkey for the persons to share, new for each run.
std::string NewPasskey() {
  std::random_device random;
  char text[8];
  std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(random() % 10000));
  return text;
}

// Whether the device store (which the PCs of this demo share) holds a
// link key for `peer`.
bool Paired(const btworld::Address& peer) { return btworld::linkkeys::Read(peer).has_value(); }

// The row of `address` in the calling machine's list, or -1.
int RowOf(const BD_ADDR address) {
  CListCtrl& list = g_pView->GetListCtrl();
  for (int i = 0; i < list.GetItemCount(); ++i) {
    const auto* record = reinterpret_cast<const DeviceRecord*>(list.GetItemData(i));
    if (record && std::memcmp(record->address, address, BD_ADDR_LEN) == 0) return i;
  }
  return -1;
}

// At this PC: inquire, select `target` and click "Connect"; false when the
// target was not found.
bool ClickConnect(const BD_ADDR target) {
  ::ShowWindow(g_hMainFrame, SW_SHOW);
  driver::ClickToolbarButton(g_pMainFrame->m_wndToolBar.m_hWnd, ID_INQUIRE);
  suite::clock::AdvanceBy(15000);
  driver::Settle();
  const int row = RowOf(target);
  if (row < 0) return false;
  suite::controls::ClickListRow(g_pView->m_hWnd, row);
  driver::Settle();
  driver::ClickToolbarButton(g_pMainFrame->m_wndToolBar.m_hWnd, ID_CONNECT);
  return true;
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
  out.Say("Corvale's channels take only paired peers on encrypted links");

  const std::string passkey = NewPasskey();
  out.Step("The persons at the two PCs agree on a passkey, " + passkey + ", and enter it when asked");
  server.EnterPasskey(passkey);
  client.EnterPasskey(passkey);

  out.Step("At the client PC: open the window, inquire, select the server and click \"Connect\"");
  if (!client.On([&] { return ClickConnect(server.Address()); })) {
    out.Say("unexpected: the server was not found");
    return false;
  }
  const bool connected = driver::WaitUntil([&] {
    return client.On([] { return g_pView->m_bClientConnected; }) && server.On([] { return SlaveCount; }) == 1;
  });
  suite::clock::AdvanceBy(1500);
  driver::Settle();
  if (!connected) {
    out.Say("unexpected: the copies did not connect");
    return false;
  }
  const bool paired = Paired(server.Radio()) && Paired(client.Radio());
  out.Sayf("the PCs paired first: each device store holds a link key for the other (%s)", paired ? "yes" : "no");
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

  out.Step("A third PC, not paired, tries to connect to the server with a guessed passkey");
  Pc stranger("Stranger", 0x5A);
  if (!stranger.Start()) {
    out.Say("unexpected: the third copy did not come up");
    return false;
  }
  stranger.EnterPasskey(passkey == "0000" ? "1234" : "0000");
  server.On([] { suite::desktop::Current().ClearLog(); });
  stranger.On([] { suite::ui::AnswerNextMessageBox(IDOK); });
  if (!stranger.On([&] { return ClickConnect(server.Address()); })) {
    out.Say("unexpected: the server was not found");
    return false;
  }
  const bool told = driver::WaitUntil([&] { return stranger.On([] { return !suite::ui::MessageBoxes().empty(); }); });
  driver::Settle();
  const std::string message = stranger.On([] {
    const auto boxes = suite::ui::MessageBoxes();
    return boxes.empty() ? std::string() : boxes.back().text;
  });
  const bool refused = told && message == "Request is refused by server device" &&
                       !stranger.On([] { return g_pView->m_bClientConnected; }) && !Paired(stranger.Radio());
  out.Say("the pairing failed, so the server refused the connection; the third PC says: \"" + message + "\"");
  const int clients = server.On([] { return SlaveCount; });
  const bool untouched = server.On([] { return suite::desktop::Current().Log().empty(); });
  out.Sayf("the server still has %d client, and nothing of the third PC reached its desktop (%s)", clients,
           untouched ? "yes" : "no");
  return connected && paired && capturing && typed == "hello" && back && refused && clients == 1 && untouched;
}
