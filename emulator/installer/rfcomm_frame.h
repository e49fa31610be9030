// RFCOMM frames (the TS 07.10 basic option Bluetooth uses): the serial
// port service speaks them over L2CAP PSM 3 to the world's serial device.
// Encode and Decode work on byte buffers alone, so a fuzz target can reach
// the parser without a world.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace installer_emu::rfcomm {

inline constexpr uint16_t kPsm = 0x0003;

// Frame types, as the control field has them (P/F bit clear).
enum class Type : uint8_t { sabm = 0x2F, ua = 0x63, dm = 0x0F, disc = 0x43, uih = 0xEF };
inline constexpr uint8_t kPollFinal = 0x10;

struct Frame {
  uint8_t dlci = 0;     // 0: the multiplexer's control channel
  bool command = true;  // the C/R bit as sent
  Type type = Type::uih;
  bool pollFinal = false;
  std::vector<uint8_t> payload;
  bool operator==(const Frame&) const = default;
};

// The frame on the wire; payloads above 32767 bytes do not fit a length.
std::vector<uint8_t> Encode(const Frame& frame);
// The frame in `bytes` (one L2CAP packet), or nothing when it is cut short,
// too long for its length field, of an unknown type or fails its FCS.
std::optional<Frame> Decode(std::span<const uint8_t> bytes);

// The frame check sequence over `bytes`.
uint8_t Fcs(std::span<const uint8_t> bytes);

}  // namespace installer_emu::rfcomm
