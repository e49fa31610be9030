// The usage table and its lookup, and the receiving side of the input
// reports: packets handed to interrupt channel objects and what they
// inject into this machine's input, read back from the desktop's log; and
// one packet from a connected peer through the SDK.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BTHIDInterrupt.h"
#include "HidServiceRecord.h"
#include "KeyUsage.h"
#include "suite/clock.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "suite/trace.h"
#include "test_fixture.h"

namespace {

using suite::desktop::InputEvent;
namespace driver = suite::driver;

TEST(UsageTable, MapsEveryGroupOfUsages) {
  struct Case {
    BYTE usage;
    WORD key;
  };
  const Case cases[] = {
      {0x00, 0},           {0x03, 3},           {0x04, 'A'},         {0x1D, 'Z'},           {0x1E, '1'},
      {0x26, '9'},         {0x27, '0'},         {0x28, VK_RETURN},   {0x29, VK_ESCAPE},     {0x2A, VK_BACK},
      {0x2B, VK_TAB},      {0x2C, VK_SPACE},    {0x2D, VK_OEM_MINUS}, {0x2E, VK_OEM_PLUS},  {0x2F, VK_OEM_4},
      {0x30, VK_OEM_6},    {0x31, VK_OEM_5},    {0x32, VK_OEM_3},    {0x33, VK_OEM_1},      {0x34, VK_OEM_7},
      {0x35, VK_OEM_3},    {0x36, VK_OEM_COMMA}, {0x37, VK_OEM_PERIOD}, {0x38, VK_OEM_2},   {0x39, VK_CAPITAL},
      {0x3A, VK_F1},       {0x45, VK_F12},      {0x46, VK_SNAPSHOT}, {0x48, VK_PAUSE},      {0x4C, VK_DELETE},
      {0x4F, VK_RIGHT},    {0x52, VK_UP},       {0x53, VK_NUMLOCK},  {0x54, VK_DIVIDE},     {0x58, VK_RETURN},
      {0x59, VK_NUMPAD1},  {0x61, VK_NUMPAD9},  {0x62, VK_NUMPAD0},  {0x63, VK_DECIMAL},    {0x64, VK_OEM_5},
      {0x65, VK_APPS},
  };
  ASSERT_EQ(keyusage::Keys().size(), 102u);
  for (const Case& c : cases) EXPECT_EQ(keyusage::KeyOf(c.usage), c.key) << std::hex << int(c.usage);
}

TEST(UsageTable, LookupTakesTheFirstMatchAndNoneForOtherKeys) {
  struct Case {
    UINT vk;
    BYTE usage;
  };
  const Case cases[] = {
      {VK_RETURN, 0x28}, {VK_OEM_3, 0x32}, {VK_OEM_5, 0x31}, {'A', 0x04},         {'0', 0x27},
      {VK_F12, 0x45},    {VK_NUMPAD0, 0x62}, {VK_APPS, 0x65}, {VK_SHIFT, 102},    {VK_LCONTROL, 102},
      {VK_LWIN, 102},    {VK_F13, 102},      {0x1FF, 102},
  };
  for (const Case& c : cases) EXPECT_EQ(keyusage::UsageOf(c.vk), c.usage) << std::hex << c.vk;
  // Every key of the table finds a usage of the same key, at or before its own.
  for (int u = 4; u < keyusage::kUsageCount; ++u) {
    const BYTE found = keyusage::UsageOf(keyusage::KeyOf(static_cast<BYTE>(u)));
    EXPECT_LE(found, u);
    EXPECT_EQ(keyusage::KeyOf(found), keyusage::KeyOf(static_cast<BYTE>(u)));
  }
}

// ---------------------------------------------------------------------------
// The receiver, driven directly.

struct Key {
  BYTE vk;
  bool down;
  bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Key& k) {
  return out << (k.down ? "down " : "up ") << std::hex << int(k.vk);
}

class Receiver : public ::testing::Test {
 protected:
  void SetUp() override {
    const SIZE screen = desktop().ScreenSize();
    CSharedLock lock;
    g_bWinNT = TRUE;
    g_nScreenWidth = screen.cx;
    g_nScreenHeight = screen.cy;
  }
  static suite::desktop::Desktop& desktop() { return suite::desktop::Current(); }

  // Hands one packet to a channel and returns what it injected.
  std::vector<InputEvent> Feed(CBTHIDInterrupt& channel, std::vector<BYTE> packet) {
    desktop().ClearLog();
    channel.OnDataReceived(packet.data(), static_cast<UINT16>(packet.size()));
    return desktop().Log();
  }
  std::vector<Key> Keys(CBTHIDInterrupt& channel, std::vector<BYTE> packet) {
    std::vector<Key> keys;
    for (const InputEvent& e : Feed(channel, std::move(packet)))
      if (e.kind == InputEvent::Kind::key) keys.push_back({e.vk, !(e.flags & KEYEVENTF_KEYUP)});
    return keys;
  }

  CBTHIDInterrupt channel_{nullptr, hidrecord::kInterruptPsm};
};

TEST_F(Receiver, InjectsModifiersAndKeysByDifference) {
  suite::trace::Capture trace("debug");
  // Left Ctrl and left Shift with 'A'.
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x03, 0x00, 0x04, 0, 0, 0, 0, 0}),
            (std::vector<Key>{{VK_LCONTROL, true}, {VK_LSHIFT, true}, {'A', true}}));
  EXPECT_TRUE(trace.Contains("Ctrl key is pressed**********************"));
  // Shift up; 'B' joins in another place; 'A' stays down.
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x01, 0x00, 0x05, 0x04, 0, 0, 0, 0}),
            (std::vector<Key>{{VK_LSHIFT, false}, {'B', true}}));
  // New keys go down before the gone ones come up.
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x01, 0x00, 0x06, 0, 0, 0, 0, 0}),
            (std::vector<Key>{{'C', true}, {'B', false}, {'A', false}}));
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0}),
            (std::vector<Key>{{VK_LCONTROL, false}, {'C', false}}));
  EXPECT_TRUE(trace.Contains("Ctrl key is released*********************"));
}

TEST_F(Receiver, KeysGoInWithTheirScanCodes) {
  struct Case {
    BYTE usage, vk, scan;
  };
  const Case cases[] = {{0x04, 'A', 0x1E}, {0x28, VK_RETURN, 0x1C}, {0x2D, VK_OEM_MINUS, 0x0C}, {0x3A, VK_F1, 0x3B}};
  for (const Case& c : cases) {
    auto events = Feed(channel_, {0xA1, 0x01, 0x00, 0x00, c.usage, 0, 0, 0, 0, 0});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].vk, c.vk);
    EXPECT_EQ(events[0].scan, c.scan);
    events = Feed(channel_, {0xA1, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].scan, c.scan);
    EXPECT_TRUE(events[0].flags & KEYEVENTF_KEYUP);
  }
}

TEST_F(Receiver, RollOverAppliesOnlyTheModifiers) {
  Keys(channel_, {0xA1, 0x01, 0x00, 0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09});
  // A seventh key: six 0x01, with Shift.
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x02, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}),
            (std::vector<Key>{{VK_LSHIFT, true}}));
  // The keys applied before the roll-over are still the ones compared.
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x02, 0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A}),
            (std::vector<Key>{{'G', true}, {'F', false}}));
}

TEST_F(Receiver, ModifierKeysFollowTheSystemFamily) {
  struct Case {
    BOOL nt;
    std::vector<BYTE> keys;
  };
  const Case cases[] = {
      {TRUE, {VK_LCONTROL, VK_LSHIFT, VK_LMENU, VK_LWIN, VK_RCONTROL, VK_RSHIFT, VK_RMENU, VK_RWIN}},
      {FALSE, {VK_CONTROL, VK_SHIFT, VK_MENU, VK_LWIN, VK_CONTROL, VK_SHIFT, VK_MENU, VK_RWIN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nt ? "NT" : "9x");
    {
      CSharedLock lock;
      g_bWinNT = c.nt;
    }
    CBTHIDInterrupt channel(nullptr, hidrecord::kInterruptPsm);
    std::vector<Key> down, up;
    for (BYTE vk : c.keys) {
      down.push_back({vk, true});
      up.push_back({vk, false});
    }
    EXPECT_EQ(Keys(channel, {0xA1, 0x01, 0xFF, 0, 0, 0, 0, 0, 0, 0}), down);
    EXPECT_EQ(Keys(channel, {0xA1, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0}), up);
  }
}

TEST_F(Receiver, UsagesWithoutAKeyAreSkipped) {
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x00, 0x00, 0x02, 0x03, 0x66, 0xFF, 0x29, 0x00}),
            (std::vector<Key>{{VK_ESCAPE, true}}));
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0}), (std::vector<Key>{{VK_ESCAPE, false}}));
}

TEST_F(Receiver, MouseReportsMoveAndPressByDifference) {
  struct Step {
    std::vector<BYTE> packet;
    DWORD flags;  // 0: nothing injected
    LONG dx, dy;
  };
  const Step steps[] = {
      {{0xA1, 0x02, 0x01, 0xFB, 0x0A}, MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, -5, 10},
      {{0xA1, 0x02, 0x03, 0x00, 0x00}, MOUSEEVENTF_RIGHTDOWN, 0, 0},
      {{0xA1, 0x02, 0x03, 0x81, 0x7F}, MOUSEEVENTF_MOVE, -127, 127},
      {{0xA1, 0x02, 0x03, 0x00, 0x00}, 0, 0, 0},
      {{0xA1, 0x02, 0x00, 0x00, 0x00}, MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTUP, 0, 0},
  };
  suite::trace::Capture trace("debug");
  for (const Step& s : steps) {
    const auto events = Feed(channel_, s.packet);
    if (!s.flags) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::mouse);
    EXPECT_EQ(events[0].flags, s.flags);
    EXPECT_EQ(events[0].dx, s.dx);
    EXPECT_EQ(events[0].dy, s.dy);
  }
  EXPECT_EQ(trace.Count("LButton down"), 1u);
  EXPECT_EQ(trace.Count("LButton up"), 1u);
}

TEST_F(Receiver, SwitchReportPlacesTheCursorOppositeTheEdgeLeft) {
  const SIZE screen = desktop().ScreenSize();
  struct Case {
    BYTE position;
    POINT at;
  };
  const Case cases[] = {
      {1, {screen.cx - 30, screen.cy / 2}},
      {2, {30, screen.cy / 2}},
      {3, {screen.cx / 2, screen.cy - 30}},
      {4, {screen.cx / 2, screen.cy / 2}},
  };
  for (const Case& c : cases) {
    SetCursorPos(1, 1);
    // Byte 2 (the command) is not looked at.
    Feed(channel_, {0xA1, 0x06, 0x00, c.position, 0x00});
    EXPECT_EQ(desktop().Cursor().x, c.at.x) << int(c.position);
    EXPECT_EQ(desktop().Cursor().y, c.at.y) << int(c.position);
  }
  SetCursorPos(1, 1);
  EXPECT_TRUE(Feed(channel_, {0xA1, 0x06, 0x06, 0x05, 0x00}).empty());
  // Four bytes reach the position code.
  EXPECT_EQ(Feed(channel_, {0xA1, 0x06, 0x06, 0x03}).size(), 1u);
}

TEST_F(Receiver, MalformedAndShortPacketsAreIgnored) {
  const std::vector<std::vector<BYTE>> packets = {
      {0xA1},
      {},
      {0xA1, 0x01, 0x02, 0x00, 0x04, 0x05, 0x06, 0x07, 0x08},  // keyboard, 9 bytes
      {0xA1, 0x02, 0x01, 0x05},                                // mouse, 4 bytes
      {0xA1, 0x06, 0x06},                                      // switch without its position
      {0xA2, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0},           // output report
      {0xB1, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0},           // not DATA
      {0xA1, 0x03, 0x01, 0x05, 0x05},                          // unknown report
  };
  SetCursorPos(1, 1);
  for (const auto& p : packets) EXPECT_TRUE(Feed(channel_, p).empty()) << ::testing::PrintToString(p);
  // Nothing was applied: a full report still sees Shift and 'A' as new.
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0}).size(), 2u);
}

TEST_F(Receiver, EachChannelKeepsItsOwnKeysAndNamesItsPeer) {
  CBTHIDInterrupt other(nullptr, hidrecord::kInterruptPsm);
  const BD_ADDR first = {0x00, 0x0A, 0x3A, 0x40, 0x00, 0x01};
  const BD_ADDR second = {0x00, 0x0A, 0x3A, 0x40, 0x00, 0x02};
  std::memcpy(channel_.m_RemoteBdAddr, first, BD_ADDR_LEN);
  std::memcpy(other.m_RemoteBdAddr, second, BD_ADDR_LEN);

  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x01, 0x00, 0x04, 0, 0, 0, 0, 0}),
            (std::vector<Key>{{VK_LCONTROL, true}, {'A', true}}));
  EXPECT_EQ(std::memcmp(g_CurrentRemote, first, BD_ADDR_LEN), 0);
  // The second peer's report neither releases the first one's keys nor
  // sees its Ctrl as held.
  EXPECT_EQ(Keys(other, {0xA1, 0x01, 0x01, 0x00, 0x05, 0, 0, 0, 0, 0}),
            (std::vector<Key>{{VK_LCONTROL, true}, {'B', true}}));
  EXPECT_EQ(std::memcmp(g_CurrentRemote, second, BD_ADDR_LEN), 0);
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x01, 0x00, 0x04, 0, 0, 0, 0, 0}), std::vector<Key>{});
  EXPECT_EQ(Keys(other, {0xA1, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0}),
            (std::vector<Key>{{VK_LCONTROL, false}, {'B', false}}));
  EXPECT_EQ(Keys(channel_, {0xA1, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0}),
            (std::vector<Key>{{VK_LCONTROL, false}, {'A', false}}));
}

// ---------------------------------------------------------------------------
// Through the SDK: a client of this server types.

class Served : public hidtest::Computer {
 protected:
  void SetUp() override {
    Computer::SetUp();
    ASSERT_TRUE(program_.Start()) << hidtest::Screen();
    ASSERT_TRUE(driver::WaitUntil([] { return btworld::World::Get().Listeners(hidrecord::kInterruptPsm) == 7; }));
  }
  void TearDown() override {
    program_.Stop();
    Computer::TearDown();
  }
  hidtest::Program program_;
};

TEST_F(Served, UnpairedPeerOpensBothChannelsAndNothingIsInjected) {
  // This PC's person has set a passkey; the peers do not know it.
  btworld::World::Get().SetPairingAgent(btworld::PasskeyAgent("8642"));
  struct Case {
    const char* what;
    std::optional<std::string> passkey;
  };
  const Case cases[] = {{"no passkey", std::nullopt}, {"a wrong passkey", "1111"}};
  uint8_t last = 0x20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    btworld::Radio radio;
    radio.address = {0x00, 0x0A, 0x3A, 0x40, 0x10, last++};
    radio.name = "Stranger";
    auto& peer = btworld::World::Get().AddDevice(radio);
    peer.SetPasskey(c.passkey);
    suite::trace::Capture trace("debug");
    auto& desktop = suite::desktop::Current();
    desktop.ClearLog();
    auto control = peer.Connect(hidrecord::kControlPsm);
    auto interrupt = peer.Connect(hidrecord::kInterruptPsm);
    ASSERT_TRUE(driver::WaitUntil([&] {
      return control->GetState() != btworld::RemoteChannel::State::connecting &&
             interrupt->GetState() != btworld::RemoteChannel::State::connecting;
    }));
    const BYTE keyA[] = {0xA1, 0x01, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0};
    EXPECT_FALSE(interrupt->Send(keyA));
    suite::clock::AdvanceBy(500);
    driver::Settle();
    EXPECT_EQ(control->GetState(), btworld::RemoteChannel::State::refused);
    EXPECT_EQ(interrupt->GetState(), btworld::RemoteChannel::State::refused);
    EXPECT_EQ(interrupt->CloseReason(), L2CAP_CONN_REFUSED_REASON);
    // No channel thread heard of the peer, and nothing reached the desktop.
    EXPECT_FALSE(trace.Contains("Accept incoming connection"));
    EXPECT_FALSE(trace.Contains("OnConnected"));
    EXPECT_TRUE(desktop.Log().empty());
    EXPECT_EQ(btworld::World::Get().Listeners(hidrecord::kInterruptPsm), 7u);
    EXPECT_FALSE(btworld::linkkeys::Read(radio.address));
  }
}

TEST_F(Served, APeerPairedByPasskeyTypesHere) {
  btworld::World::Get().SetPairingAgent(btworld::PasskeyAgent("8642"));
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x40, 0x10, 0x02};
  radio.name = "Laptop";
  auto& peer = btworld::World::Get().AddDevice(radio);
  peer.SetPasskey("8642");
  auto control = peer.Connect(hidrecord::kControlPsm);
  auto interrupt = peer.Connect(hidrecord::kInterruptPsm);
  ASSERT_TRUE(driver::WaitUntil([&] { return control->IsOpen() && interrupt->IsOpen(); }));
  driver::Settle();
  EXPECT_EQ(btworld::linkkeys::Read(radio.address), peer.LinkKeyFor(btworld::World::Get().LocalRadio().address));
  auto& desktop = suite::desktop::Current();
  desktop.ClearLog();
  const BYTE keyA[] = {0xA1, 0x01, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0};
  ASSERT_TRUE(interrupt->Send(keyA));
  EXPECT_TRUE(driver::WaitUntil([&] { return desktop.IsKeyDown('A'); }));
  control->Disconnect();
  interrupt->Disconnect();
  driver::Settle();
}

TEST_F(Served, AClientsKeyboardReportIsInjectedHere) {
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x40, 0x10, 0x01};
  radio.name = "Laptop";
  auto& peer = hidtest::AddPairedDevice(radio);
  auto control = peer.Connect(hidrecord::kControlPsm);
  auto interrupt = peer.Connect(hidrecord::kInterruptPsm);
  ASSERT_TRUE(driver::WaitUntil([&] { return control->IsOpen() && interrupt->IsOpen(); }));
  driver::Settle();

  auto& desktop = suite::desktop::Current();
  desktop.ClearLog();
  const BYTE shiftA[] = {0xA1, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0};
  ASSERT_TRUE(interrupt->Send(shiftA));
  ASSERT_TRUE(driver::WaitUntil([&] { return desktop.IsKeyDown('A'); }));
  EXPECT_TRUE(desktop.IsKeyDown(VK_LSHIFT));
  {
    CSharedLock lock;
    EXPECT_EQ(std::memcmp(g_CurrentRemote, radio.address.data(), BD_ADDR_LEN), 0);
  }
  const BYTE none[] = {0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(interrupt->Send(none));
  EXPECT_TRUE(driver::WaitUntil([&] { return !desktop.IsKeyDown('A') && !desktop.IsKeyDown(VK_LSHIFT); }));
  control->Disconnect();
  interrupt->Disconnect();
  driver::Settle();
}

}  // namespace

namespace {

// The two packet parsers on every length a peer may send: a report is read
// once all its bytes are there, and not before.
TEST(PacketParsers, ReadAReportOnlyWhenAllItsBytesAreThere) {
  struct Case {
    std::vector<BYTE> full;
    size_t needs;
    bool control;
  };
  const Case cases[] = {
      {{0xA1, 0x01, 0x02, 0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}, 10, false},
      {{0xA1, 0x02, 0x03, 0x80, 0x7F}, 5, false},
      {{0xA1, 0x06, 0x06, 0x02, 0x00}, 4, false},
      {{0xA2, 0x06, 0x07, 0x00, 0x00}, 4, true},
  };
  for (const Case& c : cases) {
    for (size_t n = 0; n <= c.full.size(); ++n) {
      SCOPED_TRACE(::testing::PrintToString(c.full) + " cut to " + std::to_string(n));
      const std::span<const BYTE> packet(c.full.data(), n);
      const bool parsed = c.control ? hidreport::ParseControl(packet).has_value() : hidreport::ParseInput(packet).has_value();
      EXPECT_EQ(parsed, n >= c.needs);
      // The other channel's parser takes none of them.
      EXPECT_FALSE(c.control ? hidreport::ParseInput(packet).has_value() : hidreport::ParseControl(packet).has_value());
    }
  }
  const auto mouse = hidreport::ParseInput(cases[1].full);
  ASSERT_TRUE(mouse);
  const auto& m = std::get<hidreport::MouseReport>(*mouse);
  EXPECT_EQ(m.buttons, 0x03);
  EXPECT_EQ(m.dx, -128);
  EXPECT_EQ(m.dy, 127);
  const auto keyboard = hidreport::ParseInput(cases[0].full);
  ASSERT_TRUE(keyboard);
  EXPECT_EQ(std::get<hidreport::KeyboardReport>(*keyboard).keys,
            (std::array<BYTE, 6>{0x04, 0x05, 0x06, 0x07, 0x08, 0x09}));
}

}  // namespace
