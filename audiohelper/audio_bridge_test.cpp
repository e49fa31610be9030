// The bridge between devices whose clocks disagree: the output queue stays
// bounded, the output never runs dry, and corrections are whole buffers.
#include <algorithm>

#include <gtest/gtest.h>

#include "audio_bridge.h"
#include "cantrel_fixture.h"
#include "suite/clock.h"
#include "suite/wave.h"

namespace cantrel::test {
namespace {

TEST(AudioBridgeTest, KeepsTheQueueBoundedWhenTheOutputClockDrifts) {
  constexpr int kSeconds = 20;
  constexpr int kBuffersPerSecond = 8000 * 2 / AudioBridge::kBufferBytes;  // 31.25
  constexpr uint64_t kDrift = kSeconds * kBuffersPerSecond / 100;
  struct Case {
    const char* speed;
    uint64_t minRepeated, maxRepeated, minDropped, maxDropped;
  } cases[] = {
      // The first recording is played twice, for the cushion; then 1 % of
      // 20 s is about six buffers.
      {"1.0", 1, 1, 0, 0},
      {"1.01", 1 + kDrift - 2, 1 + kDrift + 2, 0, 0},
      {"0.99", 1, 1, kDrift - 2, kDrift + 2},
  };
  WriteWav(Scratch("in.wav"), Ramp(8000 * (kSeconds + 1)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ASSERT_TRUE(suite::wave::Configure("in:wav:In:" + Scratch("in.wav") + ";out:wav,speed=" + c.speed +
                                       ":Out:" + Scratch("out.wav")));
    AudioBridge bridge;
    ASSERT_TRUE(bridge.Start(0, 0));
    suite::clock::AdvanceBy(kSeconds * 1000);
    bridge.Stop();
    const AudioBridge::Counts& counts = bridge.GetCounts();
    EXPECT_GE(counts.repeated, c.minRepeated);
    EXPECT_LE(counts.repeated, c.maxRepeated);
    EXPECT_GE(counts.dropped, c.minDropped);
    EXPECT_LE(counts.dropped, c.maxDropped);
    EXPECT_LE(counts.mostQueued, AudioBridge::kDropAt);
    EXPECT_EQ(suite::wave::GetOutputStats(0).underruns, 0u) << "the output never ran dry";

    // After the buffer of silence, every 256-sample stretch of the output
    // is one whole recorded buffer.
    const std::vector<short> out = ReadWav(Scratch("out.wav"));
    ASSERT_GT(out.size(), 256u * 100);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 256, 0), 256);
    for (size_t at = 256; at + 256 <= out.size(); at += 256) {
      // Sample n holds 7n + 1 (mod 2^16), and 7 is odd: n is a multiple
      // of 256 exactly when the value less one is.
      const auto first = static_cast<uint16_t>(out[at]);
      ASSERT_EQ(static_cast<uint16_t>(first - 1) % 256, 0) << "a buffer cut at " << at;
      for (size_t i = 1; i < 256; ++i) ASSERT_EQ(out[at + i], static_cast<short>(first + 7 * i)) << at + i;
    }
  }
}

}  // namespace
}  // namespace cantrel::test
