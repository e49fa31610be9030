// The write path: frames taken whole, in part or not at all by the port,
// the queue of 15 behind a busy port, and a failed write.
#include <algorithm>

#include "test_fixture.h"

namespace nemora::testing {
namespace {

class WriteTest : public DriverTest {
 protected:
  void SetUp() override {
    Start(1);
    port = PortAt(0);
    OpenLink(port);
    deframers.clear();
  }
  // Sends a Discard-Request-sized LCP packet numbered `n` through framing.
  void SendNumbered(uint8_t n) {
    const uint8_t packet[] = {0xC0, 0x21, LCP_DISCARD_REQUEST, n, 0, 4};
    host.Serialized([&] { frm_send(0, packet, sizeof packet, kAccmAll); });
  }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (const auto& p : Read(port)) ids.push_back(p.id());
    return ids;
  }
  uint16_t port = 0;
};

TEST_F(WriteTest, PartialWritesLoopUntilTheFrameIsTaken) {
  stack.SetWriteRoom(port, -1, 3);
  SendNumbered(1);
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
  EXPECT_FALSE(Block(0).writeInProgress);
  EXPECT_EQ(Block(0).txLeft, 0);
}

TEST_F(WriteTest, AFullPortQueuesFifteenAndDropsTheSixteenth) {
  stack.SetWriteRoom(port, 5);  // the first frame gets 5 bytes in, then no room
  for (int i = 1; i <= 17; ++i) SendNumbered(static_cast<uint8_t>(i));
  // One frame waits in the transmit buffer, fifteen in the queue.
  EXPECT_EQ(Block(0).txLeft, kestrin_emu::PppFrame(kProtoLcp, Bytes{11, 1, 0, 4}, kAccmAll, false).size() - 5);
  EXPECT_EQ(traces.Count("Q Full"), 1u);
  EXPECT_TRUE(Ids().empty());
  stack.GiveTransmitRoom(port);
  Tick();
  std::vector<int> expected;
  for (int i = 1; i <= 16; ++i) expected.push_back(i);
  EXPECT_EQ(Ids(), expected);  // the 17th was the one dropped
  EXPECT_TRUE(IsQEmpty(Block(0).queue));
}

TEST_F(WriteTest, AFailedWriteAbandonsTheFrameAndTheNextGoesOut) {
  stack.SetWriteRoom(port, 4);
  SendNumbered(1);
  SendNumbered(2);
  stack.FailRequest(kestrin::kWrite);
  stack.GiveTransmitRoom(port);
  Tick();
  EXPECT_EQ(Ids(), (std::vector<int>{2}));
  EXPECT_EQ(deframers[port].BadFrames(), 0);
}

TEST_F(WriteTest, QueuedFramesGoOutOneAfterAnotherWithoutGrowingTheStack) {
  stack.SetWriteRoom(port, 0);
  for (int i = 1; i <= 1 + kQueueSlots; ++i) SendNumbered(static_cast<uint8_t>(i));
  std::vector<uintptr_t> frames;
  stack.OnWrite(port, [&](std::span<const uint8_t>) {
    frames.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  });
  stack.GiveTransmitRoom(port);
  Tick();
  ASSERT_EQ(frames.size(), 1u + kQueueSlots);
  const auto [low, high] = std::minmax_element(frames.begin(), frames.end());
  EXPECT_LT(*high - *low, 512u) << "each queued frame was written one stack level deeper";
  EXPECT_EQ(Ids().size(), 1u + kQueueSlots);
}

TEST_F(WriteTest, AnEmptyPacketOrFrameWritesNothing) {
  const int before = stack.RequestCount(kestrin::kWrite);
  host.Serialized([&] {
    EXPECT_EQ(PPPSend(0, nullptr, 0), kOk);
    EXPECT_EQ(frm_send(0, nullptr, 0, kAccmAll), kOk);
    const uint8_t half = 0xC0;  // half a protocol field is no packet either
    EXPECT_EQ(frm_send(0, &half, 1, kAccmAll), kOk);
  });
  EXPECT_EQ(stack.RequestCount(kestrin::kWrite), before);
  SendNumbered(1);
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
}

TEST(SendQueue, HoldsFifteenInOrder) {
  SendQueue queue{};
  ASSERT_TRUE(CreateQ(&queue));
  for (int round = 0; round < 2; ++round) {
    for (uint8_t i = 0; i < kQueueSlots; ++i) EXPECT_TRUE(PutInQ(&queue, &i, 1));
    EXPECT_TRUE(IsQFull(&queue));
    const uint8_t extra = 99;
    EXPECT_FALSE(PutInQ(&queue, &extra, 1));
    for (uint8_t i = 0; i < kQueueSlots; ++i) {
      uint16_t n = 0;
      const uint8_t* frame = GetFromQ(&queue, &n);
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(n, 1);
      EXPECT_EQ(*frame, i);
    }
    EXPECT_TRUE(IsQEmpty(&queue));
  }
  DestroyQ(&queue);
}

}  // namespace
}  // namespace nemora::testing
