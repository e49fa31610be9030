// Bytes lost and bits flipped on a serial line.
#include "kestrin_emu/line_noise.h"

namespace kestrin_emu {

LineNoise::LineNoise(uint32_t oneIn, uint64_t seed) : oneIn_(oneIn), random_(seed) {}

void LineNoise::Apply(std::vector<uint8_t>& bytes) {
  if (clean()) return;
  size_t kept = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t byte = bytes[i];
    if (random_() % oneIn_ == 0) {
      const uint64_t how = random_();
      if (how & 1) {
        ++dropped_;
        continue;
      }
      byte ^= static_cast<uint8_t>(1u << (how >> 1) % 8);
      ++flipped_;
    }
    bytes[kept++] = byte;
  }
  bytes.resize(kept);
}

}  // namespace kestrin_emu
