// Line noise: a clean line is left alone, a noisy one loses and damages
// bytes at about the rate asked, and a seed repeats a run exactly.
#include <gtest/gtest.h>

#include <numeric>

#include "kestrin_emu/line_noise.h"

namespace {

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

TEST(LineNoise, ACleanLineKeepsEveryByte) {
  kestrin_emu::LineNoise noise;
  std::vector<uint8_t> bytes = Bytes(5000);
  noise.Apply(bytes);
  EXPECT_EQ(bytes, Bytes(5000));
  EXPECT_EQ(noise.dropped() + noise.flipped(), 0u);
}

TEST(LineNoise, LosesAndFlipsAtTheRateAskedAndRepeatsFromItsSeed) {
  constexpr size_t kBytes = 200000;
  kestrin_emu::LineNoise noise(100, 7);
  std::vector<uint8_t> bytes = Bytes(kBytes);
  noise.Apply(bytes);
  const size_t damaged = noise.dropped() + noise.flipped();
  EXPECT_NEAR(static_cast<double>(damaged), kBytes / 100.0, kBytes / 100.0 * 0.1);
  EXPECT_GT(noise.dropped(), damaged / 3);
  EXPECT_GT(noise.flipped(), damaged / 3);
  EXPECT_EQ(bytes.size(), kBytes - noise.dropped());

  kestrin_emu::LineNoise again(100, 7), other(100, 8);
  std::vector<uint8_t> same = Bytes(kBytes), different = Bytes(kBytes);
  again.Apply(same);
  other.Apply(different);
  EXPECT_EQ(same, bytes);
  EXPECT_NE(different, bytes);
}

}  // namespace
