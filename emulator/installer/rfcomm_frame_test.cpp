// RFCOMM frames against the bytes TS 07.10 gives, and damaged frames.
#include <gtest/gtest.h>

#include "rfcomm_frame.h"

namespace installer_emu::rfcomm {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RfcommFrame, TheControlChannelsOpeningFramesAreTheStandardBytes) {
  EXPECT_EQ(Encode({0, true, Type::sabm, true, {}}), (Bytes{0x03, 0x3F, 0x01, 0x1C}));
  EXPECT_EQ(Encode({0, true, Type::ua, true, {}}), (Bytes{0x03, 0x73, 0x01, 0xD7}));
}

TEST(RfcommFrame, FramesRoundTripWithShortAndLongLengths) {
  const Frame frames[] = {
      {2, true, Type::uih, false, {'A', 'T', '\r'}},
      {2, false, Type::uih, false, Bytes(127, 0x55)},
      {3, true, Type::uih, false, Bytes(200, 0xAA)},  // two length bytes
      {5, false, Type::dm, true, {}},
      {2, true, Type::disc, true, {}},
  };
  for (const Frame& f : frames) {
    const Bytes wire = Encode(f);
    EXPECT_EQ(wire.size(), f.payload.size() + (f.payload.size() < 128 ? 4u : 5u));
    EXPECT_EQ(Decode(wire), f) << f.payload.size();
  }
}

TEST(RfcommFrame, DamagedFramesAreRefused) {
  const Bytes good = Encode({2, true, Type::uih, false, {'h', 'i'}});
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in the header", Bytes(good.begin(), good.begin() + 3)},
      {"cut in the payload", Bytes(good.begin(), good.end() - 2)},
      {"a byte too many", [&] { Bytes b = good; b.push_back(0); return b; }()},
      {"wrong FCS", [&] { Bytes b = good; b.back() ^= 1; return b; }()},
      {"address without its end bit", [&] { Bytes b = good; b[0] &= 0xFE; return b; }()},
      {"unknown control", [&] { Bytes b = good; b[1] = 0x01; return b; }()},
      {"length past the packet", Bytes{0x0B, 0xEF, 0xFF, 0x01, 0x00}},
      {"two-byte length cut", Bytes{0x0B, 0xEF, 0x00, 0x01}},
  };
  for (const Case& c : cases) EXPECT_FALSE(Decode(c.bytes)) << c.what;
}

}  // namespace
}  // namespace installer_emu::rfcomm
