// The device list: row images by class of device, the inquiry and its
// labels, sorting, the context menu's submenus, and the remembered peer in
// the LAN access adapter's class keys across a restart.
#include <cstring>

#include "BTHIDInterrupt.h"
#include "HidServiceRecord.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "suite/menus.h"
#include "test_fixture.h"

namespace {

using namespace hidtest;
namespace driver = suite::driver;
using suite::controls::Click;

TEST(RowImage, FollowsTheMajorAndMinorClass) {
  struct Case {
    BYTE major, minor;
    int image;
  };
  const Case cases[] = {
      {1, 12, 14}, {1, 12 | 3, 14},  // laptop; the low two bits are not the minor class
      {1, 16, 5},  {1, 20, 5},      {1, 4, 1}, {1, 0, 1},  // handheld, palm-size, desktop, other computer
      {2, 16, 3},  {2, 4, 4},       {3, 0, 2}, {3, 0xE0, 2}, {4, 4, 6}, {5, 0x40, 6}, {0x1F, 0, 6},
  };
  for (const Case& c : cases) {
    const DEV_CLASS cls = {0x5A, c.major, c.minor};
    EXPECT_EQ(CPendryView::ImageForClass(cls), c.image) << int(c.major) << "/" << int(c.minor);
  }
}

class Listing : public Computer {
 protected:
  void SetUp() override {
    Computer::SetUp();
    ASSERT_TRUE(program_.Start()) << Screen();
    // The person opens the window from the notification area.
    program_.OnUi([] { ::ShowWindow(g_hMainFrame, SW_SHOW); });
  }
  void TearDown() override {
    program_.Stop();
    Computer::TearDown();
  }
  btworld::RemoteDevice& Add(uint8_t last, btworld::DeviceClass cls, std::string name) {
    btworld::Radio radio;
    radio.address = {0x00, 0x0A, 0x3A, 0x00, 0x00, last};
    radio.deviceClass = cls;
    radio.name = std::move(name);
    return hidtest::AddPairedDevice(radio);
  }
  // Clicks "Inquire devices" and lets the inquiry run to its end.
  void Inquire() {
    program_.OnUi([&] { program_.View()->InquireDevices(FALSE); });
    suite::clock::AdvanceBy(15000);
    driver::Settle();
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> out;
    CListCtrl& list = program_.View()->GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i) out.emplace_back(list.GetItemText(i, column));
    return out;
  }
  Program program_;
};

TEST_F(Listing, InquiryListsDevicesUnderTheirNameOrAddress) {
  Add(1, {0x00, 0x02, 0x0C}, "Phone");
  auto& quiet = Add(2, {0x00, 0x01, 0x0C}, "Laptop");
  // First heard without a name, then with it.
  quiet.SetInquiryResponses({{.atMs = 1000, .withName = false}, {.atMs = 3000, .withName = true}});
  Add(3, {0x00, 0x05, 0x40}, " spaced");
  Inquire();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Phone", "00:0A:3A:00:00:02", "00:0A:3A:00:00:03"})) << Screen();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"00:0A:3A:00:00:01", "00:0A:3A:00:00:02", "00:0A:3A:00:00:03"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"In range", "In range", "In range"}));
  // The record took the name that came later; the row kept its label.
  CListCtrl& list = program_.View()->GetListCtrl();
  const auto* laptop = reinterpret_cast<const DeviceRecord*>(list.GetItemData(1));
  EXPECT_STREQ(reinterpret_cast<const char*>(laptop->name), "Laptop");
  const auto state = suite::controls::ListViewOf(program_.List());
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->rows.size(), 3u);
  EXPECT_EQ(state->rows[0].image, 4);
  EXPECT_EQ(state->rows[1].image, 14);
  EXPECT_EQ(state->rows[2].image, 6);

  // A new inquiry starts from an empty list.
  btworld::World::Get().FindDevice(quiet.GetAddress())->SetInRange(false);
  Inquire();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"00:0A:3A:00:00:01", "00:0A:3A:00:00:03"}));
}

TEST_F(Listing, HeaderClicksSortAndToggle) {
  Add(1, {0x00, 0x01, 0x04}, "beta");
  Add(2, {0x00, 0x01, 0x04}, "Alpha");
  Add(3, {0x00, 0x01, 0x04}, "alphabet");
  Inquire();
  ASSERT_EQ(Column(0).size(), 3u) << Screen();
  ASSERT_TRUE(suite::controls::ClickListColumn(program_.List(), 0));
  driver::Settle();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Alpha", "alphabet", "beta"}));
  ASSERT_TRUE(suite::controls::ClickListColumn(program_.List(), 0));
  driver::Settle();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"beta", "alphabet", "Alpha"}));
  // Another column keeps the direction.
  ASSERT_TRUE(suite::controls::ClickListColumn(program_.List(), 1));
  driver::Settle();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"00:0A:3A:00:00:03", "00:0A:3A:00:00:02", "00:0A:3A:00:00:01"}));
}

TEST_F(Listing, ContextMenuOffersWhatTheRowAllows) {
  auto& peer = Add(1, {0x00, 0x01, 0x04}, "Desk PC");
  Add(2, {0x00, 0x01, 0x04}, "Other PC");
  Inquire();
  auto itemsOfNextMenu = [&](int row) {
    if (row >= 0) {
      EXPECT_TRUE(suite::controls::ClickListRow(program_.List(), row, Click::right));
    } else {
      program_.OnUi([&] { program_.View()->GetListCtrl().SetItemState(-1, 0, LVIS_SELECTED); });
      // The menu stays up (its loop runs) until it is read and dismissed.
      ::PostMessageA(program_.List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(program_.List()), MAKELPARAM(100, 100));
    }
    driver::Settle();
    const auto menu = suite::menus::Current();
    std::vector<std::string> items;
    if (menu)
      for (const auto& line : suite::menus::Describe(menu->items)) items.push_back(line);
    suite::menus::Dismiss();
    driver::Settle();
    return items;
  };
  const std::vector<std::string> connect = {"  Connect", "  Inquire Bluetooth Devices", "  Others"};
  const std::vector<std::string> disconnect = {"  Disconnect", "  Inquire Bluetooth Devices", "  Others"};
  const std::vector<std::string> neither = {"  Inquire Bluetooth Devices", "  Others"};
  EXPECT_EQ(itemsOfNextMenu(0), connect) << Screen();
  EXPECT_EQ(g_nSelectedItem, 0);
  EXPECT_EQ(itemsOfNextMenu(-1), neither);

  // The peer connects to a server slot: its row offers "Disconnect".
  auto control = peer.Connect(hidrecord::kControlPsm);
  auto interrupt = peer.Connect(hidrecord::kInterruptPsm);
  ASSERT_TRUE(driver::WaitUntil([&] { return control->IsOpen() && interrupt->IsOpen(); }));
  // The connected notice is up for a second.
  ASSERT_TRUE(driver::WaitUntil([] {
    CSharedLock lock;
    return SlaveCount == 1;
  }));
  suite::clock::AdvanceBy(1500);
  driver::Settle();
  EXPECT_EQ(itemsOfNextMenu(0), disconnect);
  EXPECT_EQ(itemsOfNextMenu(1), connect);

  // A client: "Connect" until its connection is complete, then
  // "Disconnect" for its peer and neither for another row.
  auto* client = new CBTHIDInterrupt(program_.View()->m_hWnd, hidrecord::kInterruptPsm);
  std::memcpy(client->m_RemoteBdAddr, peer.GetAddress().data(), BD_ADDR_LEN);
  {
    CSharedLock lock;
    g_bServerMode = FALSE;
    program_.View()->m_pClientInterrupt = client;
  }
  EXPECT_EQ(itemsOfNextMenu(1), connect);
  {
    CSharedLock lock;
    program_.View()->m_bClientConnected = TRUE;
  }
  EXPECT_EQ(itemsOfNextMenu(0), disconnect);
  EXPECT_EQ(itemsOfNextMenu(1), neither);
  {
    CSharedLock lock;
    g_bServerMode = TRUE;
    program_.View()->m_bClientConnected = FALSE;
    program_.View()->m_pClientInterrupt = nullptr;
  }
  delete client;  // never started
}

// The LAN access adapter's class keys and a key of another adapter.
void InstallAdapters(const char* classKey) {
  for (const char* sub : {"0000", "0001", "0002"}) {
    HKEY key = nullptr;
    const std::string path = std::string(classKey) + "\\" + sub;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char* desc = std::strcmp(sub, "0001") == 0 ? "Ethernet Adapter" : "Bluetooth LAN Access Server Driver";
    RegSetValueExA(key, "DriverDesc", 0, REG_SZ, reinterpret_cast<const BYTE*>(desc),
                   static_cast<DWORD>(std::strlen(desc) + 1));
    RegCloseKey(key);
  }
}

std::vector<BYTE> ValueOf(const std::string& path, const char* name, DWORD* type) {
  HKEY key = nullptr;
  std::vector<BYTE> data(64);
  DWORD size = static_cast<DWORD>(data.size());
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  const LONG rc = RegQueryValueExA(key, name, nullptr, type, data.data(), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return {};
  data.resize(size);
  return data;
}

TEST(RememberedPeer, ReachesEveryLanAccessInstanceAndSurvivesARestart) {
  struct Case {
    const char* family;
    suite::desktop::Version version;
    const char* classKey;
  };
  const Case cases[] = {
      {"NT", suite::desktop::Version::WindowsXP(),
       "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}"},
      {"98", suite::desktop::Version::Windows98(), "System\\CurrentControlSet\\Services\\Class\\Net"},
  };
  InstallUsbDevice(kRadioId);
  SetInstallDir(ScratchDir());
  StackServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    suite::desktop::Current().SetVersion(c.version);
    InstallAdapters(c.classKey);
    const BD_ADDR peer = {0x00, 0x0A, 0x3A, 0xBE, 0xEF, 0x07};
    {
      Program first;
      ASSERT_TRUE(first.Start()) << Screen();
      EXPECT_EQ(g_pKnownDevice, nullptr);
      EXPECT_STREQ(first.View()->m_strNetClassKey, c.classKey);
      first.OnUi([&] {
        first.View()->m_HidAttr.reconnectInitiate = FALSE;
        first.View()->RememberPeer(peer);
      });
      ASSERT_NE(g_pKnownDevice, nullptr);
      EXPECT_EQ(std::memcmp(g_pKnownDevice->address, peer, BD_ADDR_LEN), 0);
      ASSERT_TRUE(first.Stop());
    }
    for (const char* sub : {"0000", "0002"}) {
      DWORD type = 0;
      const auto known = ValueOf(std::string(c.classKey) + "\\" + sub, "KnownDevice", &type);
      EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
      EXPECT_EQ(std::string(known.begin(), known.end()), "00:0A:3A:BE:EF:07") << sub;  // 17 bytes, no NUL
      const auto reconnect = ValueOf(std::string(c.classKey) + "\\" + sub, "HIDReconnectInitiate", &type);
      EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
      EXPECT_EQ(reconnect, (std::vector<BYTE>{0, 0, 0, 0}));
    }
    DWORD type = 0;
    EXPECT_TRUE(ValueOf(std::string(c.classKey) + "\\0001", "KnownDevice", &type).empty());

    Program second;
    ASSERT_TRUE(second.Start()) << Screen();
    ASSERT_NE(g_pKnownDevice, nullptr);
    EXPECT_EQ(std::memcmp(g_pKnownDevice->address, peer, BD_ADDR_LEN), 0);
    EXPECT_EQ(std::memcmp(second.View()->m_KnownAddress, peer, BD_ADDR_LEN), 0);
    EXPECT_FALSE(second.View()->m_HidAttr.reconnectInitiate);
    ASSERT_TRUE(second.Stop());
  }
}

}  // namespace
