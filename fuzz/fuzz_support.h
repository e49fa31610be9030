// What the fuzz targets share: a check that stops the run with a message
// (so a broken invariant shows as a crash with its input saved), and a
// reader that splits one input into the pieces a target feeds a parser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);     \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : bytes_(data, size) {}
  bool Empty() const { return at_ >= bytes_.size(); }
  size_t Left() const { return bytes_.size() - at_; }
  // One byte, or 0 when none is left.
  uint8_t Byte() { return Empty() ? 0 : bytes_[at_++]; }
  uint16_t Be16() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
  // Up to `n` bytes (fewer at the end).
  std::span<const uint8_t> Take(size_t n) {
    if (n > Left()) n = Left();
    auto piece = bytes_.subspan(at_, n);
    at_ += n;
    return piece;
  }
  // A piece whose length is the next byte.
  std::span<const uint8_t> Piece() { return Take(Byte()); }
  // A piece whose length is the next two bytes, big-endian.
  std::span<const uint8_t> LongPiece() { return Take(Be16()); }
  std::span<const uint8_t> Rest() { return Take(Left()); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// A record's attributes as a peer's SDP server hands them over: two-byte
// identifier, one-byte length, value; at most 16.
inline std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Attributes(Input& in) {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> attributes;
  while (!in.Empty() && attributes.size() < 16) {
    const uint16_t id = in.Be16();
    const auto value = in.Piece();
    attributes.emplace_back(id, std::vector<uint8_t>(value.begin(), value.end()));
  }
  return attributes;
}

}  // namespace fuzz
