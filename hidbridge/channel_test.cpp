// Channel threads on the emulated stack: seven listening pairs at start,
// one completion per connection in either channel order, the rows of an
// incoming peer, the re-listen rule without multiple connections, and
// every thread stopped with the PSMs and the record at the end.
#include <cstring>

#include "BTHIDControl.h"
#include "BTHIDInterrupt.h"
#include "HidServiceRecord.h"
#include "MainFrm.h"
#include "suite/clock.h"
#include "suite/driver.h"
#include "suite/message_boxes.h"
#include "suite/sounds.h"
#include "suite/trace.h"
#include "suite/tray.h"
#include "test_fixture.h"

namespace {

using namespace hidtest;
using btworld::RemoteChannel;
namespace driver = suite::driver;

btworld::RemoteDevice& AddPeer(uint8_t last) {
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x10, 0x20, last};
  radio.deviceClass = {0x00, 0x01, 0x04};
  radio.name = "Desk PC";
  return hidtest::AddPairedDevice(radio);
}

// Lets what is on its way across the air arrive.
void Pass(uint64_t ms = 1000) {
  suite::clock::AdvanceBy(ms);
  driver::Settle();
}

int Occupied(CBTHIDChannel* const* slots) {
  CSharedLock lock;
  int n = 0;
  for (int i = 0; i < kServerSlots; ++i) n += slots[i] != nullptr;
  return n;
}

class Server : public Computer {
 protected:
  void SetUp() override {
    Computer::SetUp();
    ASSERT_TRUE(program_.Start()) << Screen();
    ASSERT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm) == 7; }));
  }
  void TearDown() override {
    program_.Stop();
    Computer::TearDown();
  }
  CPendryView* View() { return program_.View(); }
  Program program_;
};

TEST_F(Server, StartsSevenListeningPairsAtTimeCriticalPriority) {
  auto& world = btworld::World::Get();
  EXPECT_EQ(world.Listeners(hidrecord::kControlPsm), 7u);
  EXPECT_EQ(Occupied(reinterpret_cast<CBTHIDChannel* const*>(View()->m_pServerControl)), 7);
  for (auto* slot : View()->m_pServerInterrupt) {
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetThreadPriority(), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(slot->m_nPsm, hidrecord::kInterruptPsm);
    EXPECT_EQ(slot->m_hOwner, View()->m_hWnd);
  }
}

TEST_F(Server, OnePeerIsOneCompletionWhicheverChannelConnectsSecond) {
  struct Case {
    const char* order;
    uint16_t first, second;
  };
  const Case cases[] = {{"control first", hidrecord::kControlPsm, hidrecord::kInterruptPsm},
                        {"interrupt first", hidrecord::kInterruptPsm, hidrecord::kControlPsm}};
  uint8_t last = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    suite::trace::Capture trace("debug");
    auto& peer = AddPeer(last++);
    auto a = peer.Connect(c.first);
    ASSERT_TRUE(driver::WaitUntil([&] { return a->IsOpen(); }));
    auto b = peer.Connect(c.second);
    ASSERT_TRUE(driver::WaitUntil([&] { return b->IsOpen(); }));
    driver::Settle();
    EXPECT_EQ(trace.Count("OnConnectComplete()"), 1u);
    EXPECT_TRUE(trace.Contains("Accept incoming connection"));

    // The peer was never inquired: it gets a row of its own, by address.
    const CString address = AddressText(peer.GetAddress().data());
    CListCtrl& list = View()->GetListCtrl();
    int row = -1;
    for (int i = 0; i < list.GetItemCount(); ++i)
      if (list.GetItemText(i, 1) == address) row = i;
    ASSERT_GE(row, 0) << Screen();
    EXPECT_EQ(list.GetItemText(row, 0), address);
    EXPECT_STREQ(list.GetItemText(row, 2), "Connected");
    EXPECT_EQ(g_pSelectedDevice, reinterpret_cast<DeviceRecord*>(list.GetItemData(row)));

    a->Disconnect();
    b->Disconnect();
    ASSERT_TRUE(driver::WaitUntil([&] { return !a->IsOpen() && !b->IsOpen(); }));
    Pass();
    EXPECT_STREQ(list.GetItemText(row, 2), "In range");
  }
  // The last connection ended: idle icon, the sad sound, the idle status.
  const auto icon = suite::tray::Find(View()->m_hWnd, TRAY_ICON_ID);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->icon, AfxGetApp()->LoadIcon(IDI_TRAY_IDLE));
  bool sad = false;
  for (const auto& played : suite::sounds::Log()) sad |= played.sound == "sad.wav";
  EXPECT_TRUE(sad);
  // Every slot listens again.
  EXPECT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm) == 7; }));
}

TEST_F(Server, WithoutMultipleConnectionsASurplusSlotRetiresAndTheLastListensAgain) {
  {
    CSharedLock lock;
    g_bMultiConnection = FALSE;
  }
  auto& peer = AddPeer(9);
  // Seven occupied control slots: the one whose peer leaves retires.
  auto control = peer.Connect(hidrecord::kControlPsm);
  ASSERT_TRUE(driver::WaitUntil([&] { return control->IsOpen(); }));
  suite::trace::Capture trace("debug");
  control->Disconnect();
  Pass();
  EXPECT_TRUE(trace.Contains("CBTHIDControl -- Terminate self"));
  EXPECT_EQ(Occupied(reinterpret_cast<CBTHIDChannel* const*>(View()->m_pServerControl)), 6);
  EXPECT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kControlPsm) == 6; }));

  // A single pair: its control end listens again after its peer leaves.
  program_.OnUi([&] {
    View()->CloseServer();
    View()->OpenServer();
  });
  ASSERT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kControlPsm) == 1; }));
  EXPECT_TRUE(trace.Contains("Create only one server interface"));
  trace.Clear();
  control = peer.Connect(hidrecord::kControlPsm);
  ASSERT_TRUE(driver::WaitUntil([&] { return control->IsOpen(); }));
  control->Disconnect();
  Pass();
  EXPECT_FALSE(trace.Contains("Terminate self"));
  EXPECT_EQ(Occupied(reinterpret_cast<CBTHIDChannel* const*>(View()->m_pServerControl)), 1);
  EXPECT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kControlPsm) == 1; }));
  EXPECT_TRUE(View()->m_bWaitIncoming);
}

// A client pair made the way a connect request makes it: the server slots
// closed, both ends given the peer's address and started.
void StartClientPair(Program& program, btworld::RemoteDevice& peer) {
  CPendryView* view = program.View();
  program.OnUi([&] {
    view->CloseServer();
    {
      CSharedLock lock;
      view->m_bWaitIncoming = FALSE;
    }
    auto* interrupt = new CBTHIDInterrupt(view->m_hWnd, hidrecord::kInterruptPsm);
    auto* control = new CBTHIDControl(view->m_hWnd, hidrecord::kControlPsm);
    std::memcpy(interrupt->m_RemoteBdAddr, peer.GetAddress().data(), BD_ADDR_LEN);
    std::memcpy(control->m_RemoteBdAddr, peer.GetAddress().data(), BD_ADDR_LEN);
    {
      CSharedLock lock;
      view->m_pClientInterrupt = interrupt;
      view->m_pClientControl = control;
    }
    StartChannelThread(interrupt);
    StartChannelThread(control);
  });
}

TEST_F(Server, AClientWhosePeerLeavesBecomesAServerAgain) {
  auto& peer = AddPeer(5);
  peer.Listen(hidrecord::kControlPsm);
  peer.Listen(hidrecord::kInterruptPsm);
  suite::trace::Capture trace("debug");
  StartClientPair(program_, peer);
  ASSERT_TRUE(driver::WaitUntil([&] { return peer.Channels().size() == 2 && peer.Channels()[1]->IsOpen(); }));
  Pass();
  EXPECT_EQ(trace.Count("OnConnectComplete()"), 1u);
  EXPECT_FALSE(g_bServerMode);
  EXPECT_EQ(btworld::World::Get().Listeners(hidrecord::kInterruptPsm), 0u);

  for (const auto& channel : peer.Channels()) channel->Disconnect();
  Pass();
  EXPECT_TRUE(trace.Contains("OpenServer()"));
  EXPECT_TRUE(g_bServerMode);
  EXPECT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm) == 7; }));
  EXPECT_STREQ(g_pMainFrame->m_wndStatusBar.GetPaneText(0),
               "Press \"Inquire devices\" toolbar button to initiate inquiry or double click a device name to "
               "establish HID conneciton.");
  const auto icon = suite::tray::Find(View()->m_hWnd, TRAY_ICON_ID);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->icon, AfxGetApp()->LoadIcon(IDI_TRAY_IDLE));
}

TEST_F(Server, APeerThatRefusesIsReportedAndLeavesNoClientChannel) {
  auto& peer = AddPeer(6);  // listens on neither PSM
  suite::ui::AnswerNextMessageBox(IDOK);
  StartClientPair(program_, peer);
  ASSERT_TRUE(driver::WaitUntil([] {
    for (const auto& box : suite::ui::MessageBoxes())
      if (box.answer && box.text == "Request is refused by server device") return true;
    return false;
  })) << Screen();
  Pass();
  EXPECT_TRUE(g_bServerMode);
  EXPECT_FALSE(View()->m_bInterruptConnected);
  for (const auto& info : btworld::World::Get().Channels()) EXPECT_FALSE(info.open && info.localInitiated);
}

TEST_F(Server, ExitStopsEveryThreadAndRemovesThePsmsAndTheRecord) {
  suite::trace::Capture trace("debug");
  ASSERT_TRUE(program_.Stop());
  auto& world = btworld::World::Get();
  EXPECT_EQ(world.Listeners(hidrecord::kControlPsm), 0u);
  EXPECT_EQ(world.Listeners(hidrecord::kInterruptPsm), 0u);
  for (const auto& r : world.Registrations()) EXPECT_FALSE(r.registered) << r.psm;
  EXPECT_TRUE(world.LocalRecords().empty());
  // Server slots are stopped without waiting for their threads: let them
  // handle their stop message.
  suite::clock::RunUntil([&] { return trace.Count("OnStopThread()") >= 14; }, 5000);
  EXPECT_EQ(trace.Count("CBTHIDControl::OnStopThread()"), 7u);
  EXPECT_EQ(trace.Count("CBTHIDInterrupt::OnStopThread()"), 7u);
  const std::vector<std::string> order = {"View destruction!!", "CBTHIDInterrupt-Deregister() OK!",
                                          "CBTHIDControl-Deregister() OK!", "Delete SDP Recored okay!"};
  size_t at = 0;
  const auto lines = trace.Lines();
  for (const auto& line : lines)
    if (at < order.size() && line.find(order[at]) != std::string::npos) ++at;
  EXPECT_EQ(at, order.size()) << ::testing::PrintToString(lines);
}

}  // namespace
