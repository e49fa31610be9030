// Connection management between two copies of the program on two PCs (and
// against scripted peers): connecting from the list, completion on both
// sides, refusing peers that are not this program, the connect time-out,
// both disconnect commands, thinning the server slots, and the probes that
// drop a silent peer.
#include <cstring>

#include "BTHIDControl.h"
#include "BTHIDInterrupt.h"
#include "HidServiceRecord.h"
#include "MainFrm.h"
#include "pair_fixture.h"
#include "suite/clock.h"
#include "suite/driver.h"
#include "suite/controls.h"
#include "suite/message_boxes.h"
#include "suite/sounds.h"
#include "suite/trace.h"
#include "suite/tray.h"

namespace {

using namespace hidtest;
namespace driver = suite::driver;

bool Played(const Program& program, const std::string& sound) {
  return program.On([&] {
    for (const auto& played : suite::sounds::Log())
      if (played.sound == sound) return true;
    return false;
  });
}

HICON TrayIcon(const Program& program) {
  return program.On([&]() -> HICON {
    const auto icon = suite::tray::Find(program.View()->m_hWnd, TRAY_ICON_ID);
    return icon ? icon->icon : nullptr;
  });
}

std::string StatusText(const Program& program) {
  return program.On([&] { return std::string(g_pMainFrame->m_wndStatusBar.GetPaneText(0)); });
}

// The boxes a program showed, oldest first.
std::vector<std::string> Boxes(const Program& program) {
  return program.On([] {
    std::vector<std::string> texts;
    for (const auto& box : suite::ui::MessageBoxes()) texts.push_back(box.text);
    return texts;
  });
}

TEST_F(TwoPcs, ConnectingFromTheToolbarCompletesOnBothSides) {
  AddLanAccessAdapter("0000");
  ASSERT_TRUE(Connect()) << Screen();
  EXPECT_EQ(server_.On([] { return SlaveCount; }), 1);
  // The two PCs paired by their common passkey: each holds the other's key.
  const auto serverKey = btworld::linkkeys::Read(clientPc_.radio);
  ASSERT_TRUE(serverKey);
  EXPECT_EQ(serverKey, btworld::linkkeys::Read(serverPc_.radio));
  EXPECT_FALSE(server_.On([] { return g_bRemoteControl; }));
  EXPECT_TRUE(client_.View()->m_bClientConnected);
  EXPECT_FALSE(client_.On([] { return g_bServerMode; }));
  EXPECT_TRUE(server_.On([] { return g_bServerMode; }));
  EXPECT_EQ(StatusText(server_), "Acts as server.");
  EXPECT_EQ(StatusText(client_),
            "Press \"Ctrl+F1\" or select \"HID Switch\" in system tray menu to switch control.");
  for (const Program* program : {&server_, &client_}) {
    EXPECT_TRUE(Played(*program, "happy.wav"));
    EXPECT_EQ(TrayIcon(*program), program->On([] { return AfxGetApp()->LoadIcon(IDI_TRAY_CONNECTED); }));
  }
  EXPECT_EQ(client_.On([&] { return std::string(client_.View()->GetListCtrl().GetItemText(ServerRow(), 2)); }),
            "Connected");
  // The client no longer listens; the server's other six pairs still do.
  EXPECT_EQ(client_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }), 0u);
  EXPECT_EQ(server_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }), 6u);

  // Both ends of both channels asked for the configured flow values.
  for (const Program* program : {&server_, &client_}) {
    const auto channels = program->On([] { return btworld::World::Get().Channels(); });
    int configured = 0;
    for (const auto& channel : channels) {
      if (!channel.open || channel.configs.empty()) continue;
      ++configured;
      const auto& config = channel.configs.back();
      EXPECT_EQ(config.mtu, 672);
      EXPECT_EQ(config.tokenRate, channel.psm == hidrecord::kInterruptPsm ? 100u : 800u);
      EXPECT_EQ(config.tokenBucketSize, channel.psm == hidrecord::kInterruptPsm ? 1u : 8u);
      EXPECT_EQ(config.peakBandwidth, channel.psm == hidrecord::kInterruptPsm ? 100u : 0u);
      EXPECT_FALSE(config.flushTimeoutPresent);
    }
    EXPECT_EQ(configured, 2) << program->Machine()->Name();
  }
  // The server published a virtual cable: the client remembers it.
  EXPECT_EQ(KnownDevice("0000"), AddressText(serverPc_.address).GetString());
}

TEST_F(TwoPcs, TheConnectedNoticeShowsForASecond) {
  ClientFindsServer();
  client_.OnUi([&] { client_.View()->ConnectFromToolbar(); });
  const driver::Query notice{.className = "Static", .title = "Corvale connection has been established"};
  ASSERT_TRUE(client_.On([&] { return driver::WaitForWindow(notice, 30000) != nullptr; }));
  const uint64_t shown = suite::clock::Now();
  ASSERT_TRUE(client_.On([&] { return driver::WaitUntil([&] { return !driver::Find(notice); }, 5000); }));
  EXPECT_EQ(suite::clock::Now() - shown, 1000u);
}

TEST_F(TwoPcs, ADoubleClickDuringADiscoveryIsRefused) {
  ClientFindsServer();
  client_.OnUi([&] { client_.View()->ConnectFromToolbar(); });
  ASSERT_TRUE(client_.On([] { return g_bDiscovering; }));
  client_.On([] { suite::ui::AnswerNextMessageBox(IDOK); });
  client_.On([&] { suite::controls::ClickListRow(client_.List(), ServerRow(), suite::controls::Click::double_); });
  driver::Settle();
  EXPECT_EQ(Boxes(client_),
            std::vector<std::string>{"Cannot initiate another connection request until previous one is over"});
  // The first request goes on to its end.
  EXPECT_TRUE(WaitConnected());
}

TEST_F(TwoPcs, APeerThatIsNotThisProgramIsNeverConnectedTo) {
  struct Case {
    const char* what;
    bool hidRecord;
    uint16_t control, interrupt;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"the HID profile's usual PSMs", true, 0x0011, 0x0013, {}},
      {"the PSMs swapped", true, hidrecord::kInterruptPsm, hidrecord::kControlPsm, {}},
      {"no HID record", false, hidrecord::kControlPsm, hidrecord::kInterruptPsm, {"Fail to discover HID service"}},
  };
  uint8_t last = 0x20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    btworld::Radio radio;
    radio.address = {0x00, 0x0A, 0x3A, 0x77, 0x00, last++};
    radio.deviceClass = {0x00, 0x01, 0x04};
    radio.name = "Keyboard host";
    auto& peer = AddPairedDevice(radio, {serverPc_.radio, clientPc_.radio});
    if (c.hidRecord) peer.AddRecord(btworld::sdp::HidRecord(c.control, c.interrupt, "HID"));
    peer.Listen(c.control);
    peer.Listen(c.interrupt);
    client_.On([] { suite::ui::ClearMessageBoxes(); });
    if (!c.boxes.empty()) client_.On([] { suite::ui::AnswerNextMessageBox(IDOK); });
    ClientInquires();
    const int row = client_.RowOf(radio.address.data());
    ASSERT_GE(row, 0);
    client_.On([&] { suite::controls::ClickListRow(client_.List(), row, suite::controls::Click::double_); });
    ASSERT_TRUE(driver::WaitUntil([&] { return !client_.On([] { return g_bDiscovering; }) && client_.On([] { return g_bServerMode; }); }));
    driver::Settle();
    EXPECT_EQ(Boxes(client_), c.boxes);
    EXPECT_TRUE(peer.Channels(c.control).empty());
    EXPECT_TRUE(peer.Channels(c.interrupt).empty());
    EXPECT_TRUE(client_.View()->m_bWaitIncoming);
    EXPECT_EQ(client_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }), 7u);
  }
}

TEST_F(TwoPcs, AConnectThatIsNeverAnsweredTimesOutAndListensAgain) {
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x77, 0x01, 0x01};
  radio.name = "Silent PC";
  auto& peer = AddPairedDevice(radio, {serverPc_.radio, clientPc_.radio});
  peer.AddRecord(btworld::sdp::HidRecord(hidrecord::kControlPsm, hidrecord::kInterruptPsm, "Silent"));
  peer.Listen(hidrecord::kControlPsm);
  peer.Listen(hidrecord::kInterruptPsm);
  peer.SetFault(btworld::Step::l2cap_connect, btworld::Behavior::silent);
  ClientInquires();
  client_.On([] { suite::ui::AnswerNextMessageBox(IDOK); });
  client_.On([&] {
    suite::controls::ClickListRow(client_.List(), client_.RowOf(radio.address.data()),
                                  suite::controls::Click::double_);
  });
  ASSERT_TRUE(driver::WaitUntil([&] { return client_.View()->m_pClientInterrupt != nullptr; }));
  const uint64_t started = suite::clock::Now();
  ASSERT_TRUE(driver::WaitUntil([&] { return !Boxes(client_).empty(); }, 60000));
  EXPECT_GE(suite::clock::Now() - started, 20000u);
  EXPECT_LT(suite::clock::Now() - started, 21000u);
  EXPECT_EQ(Boxes(client_), std::vector<std::string>{"Cannot connect to server"});
  EXPECT_EQ(client_.View()->m_pClientControl, nullptr);
  EXPECT_EQ(client_.View()->m_pClientInterrupt, nullptr);
  EXPECT_FALSE(client_.On([] { return g_bDiscovering; }));
  // Unlike a bare time-out, the program is a listening server again.
  EXPECT_TRUE(client_.On([] { return g_bServerMode; }));
  EXPECT_TRUE(driver::WaitUntil(
      [&] { return client_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }) == 7u; }));
}

TEST_F(TwoPcs, AClientWithTheWrongPasskeyIsRefusedAndNothingIsPaired) {
  client_.On([] { btworld::World::Get().SetPairingAgent(btworld::PasskeyAgent("1357")); });
  ClientFindsServer();
  client_.On([] { suite::ui::AnswerNextMessageBox(IDOK); });
  client_.OnUi([&] { client_.View()->ConnectFromToolbar(); });
  ASSERT_TRUE(driver::WaitUntil([&] { return !Boxes(client_).empty(); }, 30000));
  suite::clock::AdvanceBy(30000);
  driver::Settle();
  EXPECT_EQ(Boxes(client_), std::vector<std::string>{"Request is refused by server device"});
  EXPECT_FALSE(client_.View()->m_bClientConnected);
  EXPECT_EQ(server_.On([] { return SlaveCount; }), 0);
  EXPECT_FALSE(btworld::linkkeys::Read(serverPc_.radio));
  EXPECT_FALSE(btworld::linkkeys::Read(clientPc_.radio));
  // Both copies listen again.
  for (const Program* program : {&server_, &client_})
    EXPECT_EQ(program->On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }), 7u);
}

TEST_F(TwoPcs, ARefusedClientIsToldAndListensAgain) {
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x77, 0x04, 0x04};
  radio.name = "Locked PC";
  auto& peer = AddPairedDevice(radio, {serverPc_.radio, clientPc_.radio});
  peer.AddRecord(btworld::sdp::HidRecord(hidrecord::kControlPsm, hidrecord::kInterruptPsm, "Locked"));
  peer.Listen(hidrecord::kControlPsm);
  peer.Listen(hidrecord::kInterruptPsm);
  peer.SetFault(btworld::Step::l2cap_connect, btworld::Behavior::fail);
  ClientInquires();
  client_.On([] { suite::ui::AnswerNextMessageBox(IDOK); });
  client_.On([&] {
    suite::controls::ClickListRow(client_.List(), client_.RowOf(radio.address.data()),
                                  suite::controls::Click::double_);
  });
  ASSERT_TRUE(driver::WaitUntil([&] { return !Boxes(client_).empty(); }, 30000));
  // Well past the connect time-out: the refusal was the only message.
  suite::clock::AdvanceBy(30000);
  driver::Settle();
  EXPECT_EQ(Boxes(client_), std::vector<std::string>{"Request is refused by server device"});
  EXPECT_TRUE(client_.On([] { return g_bServerMode; }));
  EXPECT_FALSE(client_.On([] { return g_bDiscovering; }));
  EXPECT_FALSE(client_.View()->m_bClientConnected);
  EXPECT_EQ(client_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }), 7u);
}

TEST_F(TwoPcs, TheClientsToolbarDisconnectLeavesBothListening) {
  ASSERT_TRUE(Connect());
  client_.OnUi([&] { client_.View()->DisconnectFromToolbar(); });
  ASSERT_TRUE(driver::WaitUntil([&] { return server_.On([] { return SlaveCount; }) == 0; }));
  driver::Settle();
  EXPECT_FALSE(client_.View()->m_bClientConnected);
  EXPECT_TRUE(client_.On([] { return g_bServerMode; }));
  EXPECT_TRUE(client_.View()->m_bWaitIncoming);
  EXPECT_TRUE(Played(client_, "sad.wav"));
  EXPECT_TRUE(Played(server_, "sad.wav"));
  EXPECT_EQ(client_.On([&] { return std::string(client_.View()->GetListCtrl().GetItemText(ServerRow(), 2)); }),
            "In range");
  for (const Program* program : {&server_, &client_}) {
    EXPECT_EQ(TrayIcon(*program), program->On([] { return AfxGetApp()->LoadIcon(IDI_TRAY_IDLE); }));
    EXPECT_TRUE(driver::WaitUntil([&] {
      return program->On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }) == 7u;
    })) << program->Machine()->Name();
  }
  // They can connect again.
  ASSERT_TRUE(Connect());
}

TEST_F(TwoPcs, TheContextDisconnectNeedsTheConnectedDevice) {
  ASSERT_TRUE(Connect());
  // The server disconnects its client by the client's row.
  const int clientRow = server_.RowOf(clientPc_.address);
  ASSERT_GE(clientRow, 0);
  server_.On([&] {
    server_.View()->GetListCtrl().SetItemState(clientRow, LVIS_SELECTED, LVIS_SELECTED);
    suite::ui::AnswerNextMessageBox(IDOK);
  });
  server_.OnUi([&] { server_.View()->SendMessage(WM_COMMAND, ID_DISCONNECT_DEVICE, 0); });
  ASSERT_TRUE(driver::WaitUntil([&] { return !client_.View()->m_bClientConnected && client_.On([] { return g_bServerMode; }); }));
  driver::Settle();
  EXPECT_TRUE(Boxes(server_).empty());
  EXPECT_EQ(server_.On([] { return SlaveCount; }), 0);
  EXPECT_EQ(server_.On([&] { return std::string(server_.View()->GetListCtrl().GetItemText(clientRow, 2)); }),
            "In range");
  EXPECT_TRUE(driver::WaitUntil([&] {
    return server_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }) == 7u;
  }));

  // A client with another row selected is told to choose its peer.
  ASSERT_TRUE(Connect());
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x77, 0x02, 0x02};
  radio.name = "Bystander";
  AddPairedDevice(radio, {serverPc_.radio, clientPc_.radio});
  ClientInquires();
  const int other = client_.RowOf(radio.address.data());
  ASSERT_GE(other, 0);
  client_.On([&] {
    client_.View()->GetListCtrl().SetItemState(-1, 0, LVIS_SELECTED);
    client_.View()->GetListCtrl().SetItemState(other, LVIS_SELECTED, LVIS_SELECTED);
    suite::ui::ClearMessageBoxes();
    suite::ui::AnswerNextMessageBox(IDOK);
  });
  client_.OnUi([&] { client_.View()->SendMessage(WM_COMMAND, ID_DISCONNECT_DEVICE, 0); });
  EXPECT_EQ(Boxes(client_), std::vector<std::string>{"Choose one connected device to disconnect"});
  EXPECT_TRUE(client_.View()->m_bClientConnected);

  // With the server's row it ends the connection and listens again.
  const int row = ServerRow();
  client_.On([&] {
    client_.View()->GetListCtrl().SetItemState(-1, 0, LVIS_SELECTED);
    client_.View()->GetListCtrl().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  });
  client_.OnUi([&] { client_.View()->SendMessage(WM_COMMAND, ID_DISCONNECT_DEVICE, 0); });
  ASSERT_TRUE(driver::WaitUntil([&] { return server_.On([] { return SlaveCount; }) == 0; }));
  EXPECT_FALSE(client_.View()->m_bClientConnected);
  EXPECT_TRUE(client_.On([] { return g_bServerMode; }));
  EXPECT_EQ(client_.On([&] { return std::string(client_.View()->GetListCtrl().GetItemText(row, 2)); }), "In range");
  EXPECT_TRUE(driver::WaitUntil([&] {
    return client_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }) == 7u;
  }));
}

TEST_F(TwoPcs, TurningMultipleConnectionsOffKeepsOnlyTheBusyPair) {
  ASSERT_TRUE(Connect());
  suite::trace::Capture trace("debug");
  server_.OnUi([&] {
    CSharedLock lock;
    g_bMultiConnection = FALSE;
  });
  server_.OnUi([&] { server_.View()->DisableMultiConnection(); });
  driver::Settle();
  int control = 0, interrupt = 0;
  server_.On([&] {
    CSharedLock lock;
    for (auto* slot : server_.View()->m_pServerControl) control += slot != nullptr;
    for (auto* slot : server_.View()->m_pServerInterrupt) interrupt += slot != nullptr;
  });
  EXPECT_EQ(control, 1);
  EXPECT_EQ(interrupt, 1);
  EXPECT_FALSE(trace.Contains("All server interface is idle"));
  EXPECT_EQ(server_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }), 0u);
  EXPECT_EQ(server_.On([] { return SlaveCount; }), 1);

  // Turning it back on fills the six free pairs again.
  server_.OnUi([&] {
    CSharedLock lock;
    g_bMultiConnection = TRUE;
  });
  server_.OnUi([&] { server_.View()->EnableMultiConnection(); });
  EXPECT_TRUE(driver::WaitUntil(
      [&] { return server_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }) == 6u; }));
}

TEST_F(TwoPcs, ConnectedCopiesKeepEachOtherAliveWithProbes) {
  ASSERT_TRUE(Connect());
  suite::trace::Capture trace("debug");
  suite::clock::AdvanceBy(120000);
  driver::Settle();
  EXPECT_EQ(server_.On([] { return SlaveCount; }), 1);
  EXPECT_TRUE(client_.View()->m_bClientConnected);
  EXPECT_FALSE(trace.Contains("Probe timeout, disconnect..."));
  EXPECT_GE(trace.Count("Send probe packet"), 11u);
  EXPECT_GE(trace.Count("Received probe packet"), 22u);
}

TEST_F(TwoPcs, ASilentClientIsDroppedWithinFortySeconds) {
  // A scripted client connects both channels and never sends a probe.
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x77, 0x03, 0x03};
  radio.name = "Mute PC";
  auto& peer = AddPairedDevice(radio, {serverPc_.radio, clientPc_.radio});
  auto control = server_.On([&] { return peer.Connect(hidrecord::kControlPsm); });
  auto interrupt = server_.On([&] { return peer.Connect(hidrecord::kInterruptPsm); });
  ASSERT_TRUE(driver::WaitUntil([&] { return server_.On([] { return SlaveCount; }) == 1; }));
  const uint64_t connected = suite::clock::Now();
  ASSERT_TRUE(driver::WaitUntil([&] { return server_.On([] { return SlaveCount; }) == 0; }, 60000));
  EXPECT_LE(suite::clock::Now() - connected, 40000u);
  EXPECT_GT(suite::clock::Now() - connected, 20000u);
  EXPECT_TRUE(driver::WaitUntil([&] { return !control->IsOpen() && !interrupt->IsOpen(); }, 5000));
  EXPECT_TRUE(Played(server_, "sad.wav"));
  EXPECT_EQ(TrayIcon(server_), server_.On([] { return AfxGetApp()->LoadIcon(IDI_TRAY_IDLE); }));
  EXPECT_EQ(server_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }), 7u);
  EXPECT_EQ(server_.On([] { return btworld::World::Get().Listeners(hidrecord::kControlPsm); }), 7u);
}

TEST_F(TwoPcs, AClientWhoseServerGoesSilentBecomesAServer) {
  ASSERT_TRUE(Connect());
  suite::trace::Capture trace("debug");
  // What the server writes no longer goes out.
  server_.On([] { btworld::World::Get().SetLocalFault(btworld::Step::write, btworld::Behavior::fail); });
  ASSERT_TRUE(driver::WaitUntil([&] { return trace.Contains("Probe timeout, disconnect..."); }, 60000));
  driver::Settle();
  EXPECT_FALSE(client_.View()->m_bClientConnected);
  EXPECT_TRUE(client_.On([] { return g_bServerMode; }));
  EXPECT_TRUE(client_.View()->m_bWaitIncoming);
  EXPECT_EQ(StatusText(client_),
            "Press \"Inquire devices\" toolbar button to initiate inquiry or double click a device name to "
            "establish HID conneciton.");
  EXPECT_TRUE(driver::WaitUntil([&] {
    return client_.On([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm); }) == 7u;
  }));
}

// A client that remembers its server (the server's record asks for a
// virtual cable and reconnection) finds it again by itself: at start, and
// after the server went silent.
class Remembering : public TwoPcs {
 protected:
  void BeforeStart() override {
    AddLanAccessAdapter("0000");
    SetKnownDevice("0000", serverPc_.address);
  }
};

TEST_F(Remembering, TheClientReconnectsToItsServerByItself) {
  EXPECT_TRUE(client_.View()->m_bReconnectKnown);
  // The first re-inquiry finds the server and connects to it.
  ASSERT_TRUE(driver::WaitUntil(
      [&] { return client_.View()->m_bClientConnected && server_.On([] { return SlaveCount; }) == 1; }, 90000))
      << Screen();
  EXPECT_FALSE(client_.View()->m_bReconnectKnown);

  // The server goes silent: the client drops it, and once the server is
  // back it reconnects within a re-inquiry or two.
  suite::trace::Capture trace("debug");
  server_.On([] { btworld::World::Get().SetLocalFault(btworld::Step::write, btworld::Behavior::fail); });
  ASSERT_TRUE(driver::WaitUntil([&] { return trace.Contains("Probe timeout, disconnect..."); }, 60000));
  EXPECT_TRUE(client_.View()->m_bReconnectKnown);
  server_.On([] { btworld::World::Get().SetLocalFault(btworld::Step::write, btworld::Behavior::normal); });
  ASSERT_TRUE(driver::WaitUntil([&] { return server_.On([] { return SlaveCount; }) == 0; }, 60000));
  EXPECT_TRUE(driver::WaitUntil(
      [&] { return client_.View()->m_bClientConnected && server_.On([] { return SlaveCount; }) == 1; }, 150000))
      << Screen();
}

// The toolbar's Connect with a remembered peer: a selected row is the
// target; the remembered peer only when no row is selected.
TEST_F(Remembering, ToolbarConnectGoesToTheSelectedRowOverTheRememberedPeer) {
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x77, 0x05, 0x05};
  radio.deviceClass = {0x00, 0x01, 0x04};
  radio.name = "Other PC";
  auto& other = AddPairedDevice(radio, {serverPc_.radio, clientPc_.radio});
  other.AddRecord(btworld::sdp::HidRecord(hidrecord::kControlPsm, hidrecord::kInterruptPsm, "Other"));
  other.Listen(hidrecord::kControlPsm);
  other.Listen(hidrecord::kInterruptPsm);
  ASSERT_TRUE(client_.View()->m_bReconnectKnown);
  ClientInquires();
  const int row = client_.RowOf(radio.address.data());
  ASSERT_GE(row, 0);
  ASSERT_TRUE(client_.On([&] { return suite::controls::ClickListRow(client_.List(), row); }));
  driver::Settle();
  client_.OnUi([&] { client_.View()->ConnectFromToolbar(); });
  ASSERT_TRUE(driver::WaitUntil([&] { return client_.View()->m_bClientConnected; })) << Screen();
  EXPECT_EQ(std::memcmp(client_.View()->m_TargetAddress, radio.address.data(), BD_ADDR_LEN), 0);
  EXPECT_EQ(other.Channels(hidrecord::kInterruptPsm).size(), 1u);
  EXPECT_EQ(server_.On([] { return SlaveCount; }), 0);
}

TEST_F(Remembering, ToolbarConnectWithoutASelectionGoesToTheRememberedPeer) {
  ClientInquires();
  ASSERT_EQ(client_.On([&] { return client_.View()->GetListCtrl().GetNextItem(-1, LVNI_SELECTED); }), -1);
  client_.OnUi([&] { client_.View()->ConnectFromToolbar(); });
  EXPECT_TRUE(WaitConnected()) << Screen();
  EXPECT_EQ(std::memcmp(client_.View()->m_TargetAddress, serverPc_.address, BD_ADDR_LEN), 0);
}

}  // namespace
