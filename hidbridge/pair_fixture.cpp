// Two PCs with a copy of the program each.
#include "pair_fixture.h"

#include <cstring>

#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/driver.h"

namespace hidtest {

namespace {
constexpr const char* kNetClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
}  // namespace

Pc::Pc(const char* name, UINT8 last, const char* radioName) : machine(suite::machine::Create(name)) {
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x5E, 0x00, last};
  radio.deviceClass = {0x00, 0x01, 0x04};
  radio.name = radioName;
  std::memcpy(address, radio.address.data(), BD_ADDR_LEN);
  this->radio = radio.address;
  btworld::World::Get().AddLocalRadio(machine, radio);
  suite::machine::Scope on(machine);
  btworld::World::Get().SetPairingAgent(btworld::PasskeyAgent(kPasskey));
}

void TwoPcs::SetUp() {
  Computer::SetUp();
  BeforeStart();
  ASSERT_TRUE(server_.Start()) << Screen();
  ASSERT_TRUE(client_.Start()) << Screen();
  // The person at the client opens its window from the notification area.
  client_.OnUi([&] { ::ShowWindow(client_.Frame(), SW_SHOW); });
}

void TwoPcs::TearDown() {
  client_.Stop();
  server_.Stop();
  Computer::TearDown();
}

void TwoPcs::ClientInquires() {
  client_.OnUi([&] { client_.View()->InquireDevices(FALSE); });
  suite::clock::AdvanceBy(15000);
  suite::driver::Settle();
}

void TwoPcs::ClientFindsServer() {
  ClientInquires();
  const int row = ServerRow();
  ASSERT_GE(row, 0) << Screen();
  ASSERT_TRUE(client_.On([&] { return suite::controls::ClickListRow(client_.List(), row); }));
  suite::driver::Settle();
}

bool TwoPcs::WaitConnected() {
  const bool up = suite::driver::WaitUntil(
      [&] { return client_.View()->m_bClientConnected && server_.On([] { return SlaveCount; }) == 1; }, 60000);
  // Both connected notices stay up for a second.
  suite::clock::AdvanceBy(1500);
  suite::driver::Settle();
  return up;
}

bool TwoPcs::Connect() {
  ClientFindsServer();
  if (::testing::Test::HasFatalFailure()) return false;
  client_.OnUi([&] { client_.View()->ConnectFromToolbar(); });
  return WaitConnected();
}

void TwoPcs::AddLanAccessAdapter(const char* instance) {
  HKEY key = nullptr;
  const std::string path = std::string(kNetClassKey) + "\\" + instance;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char* desc = "Bluetooth LAN Access Server Driver";
  RegSetValueExA(key, "DriverDesc", 0, REG_SZ, reinterpret_cast<const BYTE*>(desc),
                 static_cast<DWORD>(std::strlen(desc) + 1));
  RegCloseKey(key);
}

std::string TwoPcs::KnownDevice(const char* instance) {
  HKEY key = nullptr;
  const std::string path = std::string(kNetClassKey) + "\\" + instance;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char text[32] = {};
  DWORD size = sizeof(text) - 1;
  const LONG rc = RegQueryValueExA(key, "KnownDevice", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(text, size) : std::string();
}

void TwoPcs::SetKnownDevice(const char* instance, const BD_ADDR address) {
  HKEY key = nullptr;
  const std::string path = std::string(kNetClassKey) + "\\" + instance;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const CString text = AddressText(address);
  RegSetValueExA(key, "KnownDevice", 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(text)), 17);
  const DWORD reconnect = 1;
  RegSetValueExA(key, "HIDReconnectInitiate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&reconnect),
                 sizeof(reconnect));
  RegCloseKey(key);
}

}  // namespace hidtest
