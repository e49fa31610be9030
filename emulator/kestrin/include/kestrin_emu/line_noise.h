// Noise on a serial line: each byte, with a chance of one in `oneIn`, is
// lost or has one bit flipped (half and half).  The generator is seeded, so
// a run can be repeated byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kestrin_emu {

class LineNoise {
 public:
  // oneIn 0: a clean line.
  explicit LineNoise(uint32_t oneIn = 0, uint64_t seed = 1);

  bool clean() const { return oneIn_ == 0; }
  // Damages `bytes` in place (dropped bytes are removed).
  void Apply(std::vector<uint8_t>& bytes);

  size_t dropped() const { return dropped_; }
  size_t flipped() const { return flipped_; }

 private:
  uint32_t oneIn_;
  std::mt19937_64 random_;
  size_t dropped_ = 0;
  size_t flipped_ = 0;
};

}  // namespace kestrin_emu
