// L2CAP channels through CL2CapIf and CL2CapConn: registration, listening
// and accepting, connecting (accepted, refused, unanswered), data one
// packet per callback, reconfiguration and role switch, disconnects from
// either side and link loss, with the callbacks' threads and order.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk_test_support.h"

using namespace sdktest;
using btworld::Behavior;
using btworld::RemoteChannel;
using btworld::Step;
using btworld::World;

namespace {

// Every callback is logged as one text line, which lets the tests compare whole sequences. An
// address or payload is written as hex and a reason in decimal, so a disconnect with 0x13 reads
// "disconnected 19".
class Channel : public CL2CapConn {
 public:
  void OnIncomingConnection() override {
    log.Add("incoming " + Hex(m_RemoteBdAddr, 6));
    // m_RemoteBdAddr already holds the caller's address at this point. Accept and SwitchRole run
    // inside the callback, so the requested role belongs to the channel being set up and later
    // shows as its single entry in roles.
    if (acceptIncoming) {
      Accept(672);
      SwitchRole(NEW_MASTER);
    }
  }
  void OnConnected() override { log.Add("connected"); }
  void OnDataReceived(void* data, UINT16 length) override {
    log.Add("data " + Hex(static_cast<UINT8*>(data), length));
  }
  void OnRemoteDisconnected(UINT16 reason) override { log.Add("disconnected " + std::to_string(reason)); }
  bool acceptIncoming = true;
  CallLog log;
};

// Each test starts with one peer in the world and 0x1013 registered locally. The order is assign,
// register, then security level. Nothing listens yet, so a test must call Listen on one side
// before the other side connects.
struct L2capTest : ::testing::Test {
  void SetUp() override {
    // The radio number 9 becomes the last address byte, which is why the logs show "00 0A 3A 55 00
    // 09".
    peer = &World::Get().AddDevice(MakeRadio(9, {0x00, 0x01, 0x04}, "Peer"));
    std::memcpy(peerAddr, peer->GetAddress().data(), 6);
    ASSERT_TRUE(psm.AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, 0x1013));
    ASSERT_TRUE(psm.Register());
    ASSERT_TRUE(psm.SetSecurityLevel("BT_HID Device Control", BTM_SEC_NONE, TRUE));
  }
  btworld::RemoteDevice* peer = nullptr;
  BD_ADDR peerAddr{};
  CL2CapIf psm;
};

// Follows one channel through its whole life, then listens again with the same object to show that
// a closed channel can be reused.
TEST_F(L2capTest, AnIncomingConnectionIsAcceptedAndCarriesPacketsBothWays) {
  Channel ch;
  ASSERT_TRUE(ch.Listen(&psm));
  EXPECT_EQ(World::Get().Listeners(0x1013), 1u);
  auto remote = peer->Connect(0x1013);
  // Both ends are awaited, because the peer seeing the channel open does not prove that
  // OnConnected has already been logged locally.
  ASSERT_TRUE(RunUntil([&] { return remote->IsOpen() && ch.log.Count("connected") == 1; }));
  ASSERT_TRUE(remote->Send(btworld::Bytes{0xA1, 0x02, 0x00, 0x05, 0xFB}));
  ASSERT_TRUE(remote->Send(btworld::Bytes{0xA1, 0x02, 0x01, 0x00, 0x00}));
  UINT8 probe[] = {0xA2, 0x06, 0x07, 0x00, 0x00};
  UINT16 written = 0;
  ASSERT_TRUE(ch.Write(probe, sizeof probe, &written));
  EXPECT_EQ(written, sizeof probe);
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("data") == 2 && remote->Received().size() == 1; }));
  remote->Disconnect(0x13);
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("disconnected") == 1; }));

  // Comparing the full list checks order as well as content: the two packets stay separate and in
  // sequence, and the reason 0x13 given by the peer arrives as 19.
  EXPECT_EQ(ch.log.Lines(), (std::vector<std::string>{"incoming 00 0A 3A 55 00 09", "connected",
                                                      "data A1 02 00 05 FB", "data A1 02 01 00 00",
                                                      "disconnected 19"}));
  // Callbacks must come from a thread other than the one running the test.
  for (DWORD t : ch.log.Threads()) EXPECT_NE(t, GetCurrentThreadId());
  EXPECT_EQ(btworld::ToHex(remote->Received()[0]), "A2 06 07 00 00");
  EXPECT_EQ(Hex(ch.m_RemoteBdAddr, 6), "00 0A 3A 55 00 09");

  auto regs = World::Get().Registrations();
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].psm, 0x1013);
  EXPECT_EQ(regs[0].securityName, "BT_HID Device Control");
  EXPECT_TRUE(regs[0].server);
  // The channel is gone; listening again takes the next caller.
  EXPECT_TRUE(ch.Listen(&psm));
  auto again = peer->Connect(0x1013);
  // The log still holds the first connection, so the second accepted call brings the count to 2.
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("connected") == 2; }));
  auto channels = World::Get().Channels();
  // The closed channel no longer appears here, so index 0 is the second connection.
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].roles, std::vector<uint8_t>{NEW_MASTER});
  EXPECT_FALSE(channels[0].localInitiated);
}

// Three channels share one interface. The first caller is fully open before the second one dials,
// so the order of the calls is fixed and the result depends on the listening order alone.
TEST_F(L2capTest, ListenersTakeIncomingConnectionsInTheOrderTheyListened) {
  Channel slots[3];
  for (auto& s : slots) ASSERT_TRUE(s.Listen(&psm));
  auto& other = World::Get().AddDevice(MakeRadio(10, {0, 1, 4}, "Other"));
  auto first = peer->Connect(0x1013);
  ASSERT_TRUE(RunUntil([&] { return first->IsOpen(); }));
  auto second = other.Connect(0x1013);
  ASSERT_TRUE(RunUntil([&] { return second->IsOpen(); }));
  EXPECT_EQ(slots[0].log.Lines()[0], "incoming 00 0A 3A 55 00 09");
  // Radio number 10 gives the address ending in 0A, which tells the second caller from the first.
  EXPECT_EQ(slots[1].log.Lines()[0], "incoming 00 0A 3A 55 00 0A");
  EXPECT_TRUE(slots[2].log.Lines().empty());
}

// Two kinds of refusal are covered: 0x1013 is registered without a listener, and 0x1021 is not
// registered at all. Listening through an interface that was never registered fails immediately.
TEST_F(L2capTest, ConnectionsToAPsmNobodyListensOnAreRefused) {
  CL2CapIf unregistered;
  Channel ch;
  EXPECT_FALSE(ch.Listen(&unregistered));
  auto nobody = peer->Connect(0x1013);  // registered, but nobody listens
  auto unknown = peer->Connect(0x1021);
  ASSERT_TRUE(RunUntil([&] {
    return nobody->GetState() == RemoteChannel::State::refused && unknown->GetState() == RemoteChannel::State::refused;
  }));
  EXPECT_EQ(nobody->CloseReason(), L2CAP_CONN_REFUSED_REASON);
}

// One row per peer behaviour: the fault to inject, whether the peer listens, and the exact
// callback log that should follow.
struct ConnectCase {
  const char* name;
  Step step;
  Behavior behavior;
  bool listening;
  std::vector<std::string> expected;
  uint64_t minMs, maxMs;  // when the last callback arrives, from Connect
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class ConnectOutcome : public L2capTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectOutcome, CallbacksFollowThePeersAnswer) {
  const ConnectCase& c = GetParam();
  peer->SetFault(c.step, c.behavior);
  if (c.listening) peer->Listen(0x1013);
  Channel ch;
  const uint64_t start = suite::clock::Now();
  ASSERT_TRUE(ch.Connect(&psm, peerAddr, 672));
  // A full minute lies far beyond the slowest expected callback, at about 5.1 s. An empty log in
  // the NoAnswer case therefore means that nothing came, not that the test stopped early.
  suite::clock::AdvanceBy(60000);
  EXPECT_EQ(ch.log.Lines(), c.expected);
  // With no callbacks there is no last time to read, and back() on an empty list would be
  // undefined.
  if (c.expected.empty()) return;
  EXPECT_GE(ch.log.Times().back() - start, c.minMs);
  EXPECT_LT(ch.log.Times().back() - start, c.maxMs);
}

// The upper bound is exclusive, so PageTimeout must end between 5120 and 5199 ms after Connect.
// NotListening sets no fault and still has to look exactly like Refused.
INSTANTIATE_TEST_SUITE_P(
    Peers, ConnectOutcome,
    ::testing::Values(ConnectCase{"Accepted", Step::l2cap_connect, Behavior::normal, true, {"connected"}, 400, 1000},
                      ConnectCase{"Refused", Step::l2cap_connect, Behavior::fail, true, {"disconnected 66"}, 400, 1000},
                      ConnectCase{"NotListening", Step::l2cap_connect, Behavior::normal, false, {"disconnected 66"}, 400, 1000},
                      ConnectCase{"NoAnswer", Step::l2cap_connect, Behavior::silent, true, {}, 0, 0},
                      ConnectCase{"PageTimeout", Step::page, Behavior::silent, true, {"disconnected 4"}, 5120, 5200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(L2capTest, ReconfigureAndRoleSwitchAreRecordedOnAnOpenChannel) {
  peer->Listen(0x1013);
  Channel ch;
  tL2CAP_CONFIG_INFO cfg{};
  EXPECT_FALSE(ch.Reconfigure(&cfg));
  ASSERT_TRUE(ch.Connect(&psm, peerAddr));
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("connected") == 1; }));
  // The present flags select which fields count. MTU and QoS are set and the flush timeout is left
  // out, and the recorded configuration must show the same selection.
  cfg.mtu_present = TRUE;
  cfg.mtu = 672;
  cfg.qos_present = TRUE;
  cfg.qos.service_type = 1;
  cfg.qos.token_rate = 100;
  cfg.qos.token_bucket_size = 1;
  cfg.qos.peak_bandwidth = 100;
  ASSERT_TRUE(ch.Reconfigure(&cfg));
  EXPECT_EQ(cfg.result, 0);
  ASSERT_TRUE(ch.SwitchRole(NEW_SLAVE));
  auto channels = World::Get().Channels();
  ASSERT_EQ(channels.size(), 1u);
  // The Reconfigure attempted before the channel existed left no entry.
  ASSERT_EQ(channels[0].configs.size(), 1u);
  const btworld::ChannelConfig& c = channels[0].configs[0];
  EXPECT_TRUE(c.qosPresent && c.mtuPresent && !c.flushTimeoutPresent);
  EXPECT_EQ(c.serviceType, 1);
  EXPECT_EQ(c.tokenRate, 100u);
  EXPECT_EQ(c.tokenBucketSize, 1u);
  EXPECT_EQ(c.peakBandwidth, 100u);
  EXPECT_EQ(channels[0].roles, std::vector<uint8_t>{NEW_SLAVE});
}

TEST_F(L2capTest, WritesTooLargeOrOnAClosedChannelFail) {
  peer->Listen(0x1013);
  Channel ch;
  UINT8 big[700] = {};
  // Starting at 1 makes the next check meaningful: a failed Write has to set the count to 0
  // itself.
  UINT16 written = 1;
  EXPECT_FALSE(ch.Write(big, 5, &written));
  EXPECT_EQ(written, 0);
  ASSERT_TRUE(ch.Connect(&psm, peerAddr));
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("connected") == 1; }));
  // 700 bytes exceed the channel's packet limit, while exactly 672 still pass, which pins the
  // boundary.
  EXPECT_FALSE(ch.Write(big, sizeof big, &written));
  EXPECT_TRUE(ch.Write(big, 672, &written));
}

TEST_F(L2capTest, LocalDisconnectClosesThePeerSideWithoutACallback) {
  peer->Listen(0x1013);
  Channel ch;
  ASSERT_TRUE(ch.Connect(&psm, peerAddr));
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("connected") == 1; }));
  // The peer's channel is fetched while it is open, so its state and close reason can be read
  // after the disconnect.
  auto remote = peer->Channels(0x1013).at(0);
  ch.Disconnect();
  ASSERT_TRUE(RunUntil([&] { return remote->GetState() == RemoteChannel::State::closed; }));
  EXPECT_EQ(remote->CloseReason(), 0x13);
  // The extra ten seconds would expose a late OnRemoteDisconnected, and they give the link, now
  // without channels, time to go down.
  suite::clock::AdvanceBy(10000);
  EXPECT_EQ(ch.log.Lines(), std::vector<std::string>{"connected"});
  EXPECT_FALSE(peer->LinkUp());  // the idle link went down
}

// Both channels run to the same device on different PSMs, so one LoseLink must reach two
// independent CL2CapConn objects with the same reason.
TEST_F(L2capTest, LinkLossEndsEveryChannelWithItsReason) {
  CL2CapIf control;
  ASSERT_TRUE(control.AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, 0x1011));
  ASSERT_TRUE(control.Register());
  peer->Listen(0x1011);
  peer->Listen(0x1013);
  Channel a, b;
  ASSERT_TRUE(a.Connect(&control, peerAddr));
  ASSERT_TRUE(b.Connect(&psm, peerAddr));
  ASSERT_TRUE(RunUntil([&] { return a.log.Count("connected") + b.log.Count("connected") == 2; }));
  peer->LoseLink();
  ASSERT_TRUE(RunUntil([&] { return a.log.Count("disconnected") + b.log.Count("disconnected") == 2; }));
  EXPECT_EQ(a.log.Lines().back(), "disconnected 8");
  EXPECT_EQ(b.log.Lines().back(), "disconnected 8");
  for (auto& r : peer->Channels()) EXPECT_EQ(r->CloseReason(), L2CAP_DISC_LINK_LOSS);
}

TEST_F(L2capTest, PacketsToADeviceWhoseDataStepFailsAreLostAndAnAbsentDeviceDropsTheLink) {
  peer->Listen(0x1013);
  Channel ch;
  ASSERT_TRUE(ch.Connect(&psm, peerAddr));
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("connected") == 1; }));
  auto remote = peer->Channels(0x1013).at(0);
  UINT8 packet[] = {0xA1, 0x01};
  UINT16 written = 0;
  peer->SetFault(Step::data, Behavior::fail);
  EXPECT_TRUE(ch.Write(packet, 2, &written));  // the sender cannot tell
  peer->SetFault(Step::data, Behavior::normal);
  EXPECT_TRUE(ch.Write(packet, 2, &written));
  suite::clock::AdvanceBy(1000);
  // Two writes succeeded locally but one packet arrived: the first was lost while the fault was
  // set, the second came after it was cleared.
  EXPECT_EQ(remote->Received().size(), 1u);
  peer->SetInRange(false);
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("disconnected") == 1; }));
  EXPECT_EQ(ch.log.Lines().back(), "disconnected 8");
  // Connect may fail at once or start and never complete. Both are accepted; what must not happen
  // is a second "connected" within ten seconds.
  EXPECT_FALSE(ch.Connect(&psm, peerAddr) && RunUntil([&] { return ch.log.Count("connected") == 2; }, 10000));
}

TEST_F(L2capTest, APsmIsRegisteredOnceAndDynamicPsmsAreValid) {
  CL2CapIf again;
  ASSERT_TRUE(again.AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, 0x1013));
  // The fixture's psm already holds 0x1013, so assigning the value again works but registering it
  // does not.
  EXPECT_FALSE(again.Register());
  CL2CapIf bad;
  EXPECT_FALSE(bad.AssignPsmValue(nullptr, 0x1012));
  CL2CapIf dynamic;
  ASSERT_TRUE(dynamic.AssignPsmValue(nullptr));
  // A valid PSM has an odd low byte and an even high byte, so masking with 0x0101 must leave
  // 0x0001. 0x1013 passes; 0x1012 leaves 0 and is rejected above.
  EXPECT_EQ(dynamic.GetPsm() & 0x0101, 0x0001);
  EXPECT_TRUE(dynamic.Register());
  World::Get().SetLocalFault(Step::assign_psm, Behavior::fail);
  CL2CapIf refused;
  // 0x1011 is a well-formed value, so the failure here comes from the injected local fault.
  EXPECT_FALSE(refused.AssignPsmValue(nullptr, 0x1011));
}

}  // namespace
