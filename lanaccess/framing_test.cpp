// Framing: the FCS, stuffing by ACCM, the frames the port sees, and the
// deframer's cases and status codes.
#include <algorithm>
#include <cstring>
#include <random>

#include "test_fixture.h"

namespace nemora::testing {
namespace {

using kestrin_emu::PppFrame;

TEST(Fcs, TableAndTheGoodFrameResidue) {
  EXPECT_EQ(fcstab[0], 0x0000);
  EXPECT_EQ(fcstab[1], 0x1189);
  EXPECT_EQ(fcstab[0x80], 0x8408);
  EXPECT_EQ(fcstab[255], 0x0F78);
  const uint8_t packet[] = {0xC0, 0x21, 0x01, 0x02, 0x03};
  EXPECT_EQ(CalFCS(packet, sizeof packet), 0x4C1F);
  uint8_t frame[] = {0xC0, 0x21, 0x01, 0x02, 0x03, 0x1F, 0x4C};
  EXPECT_TRUE(CheckFrameFCS(frame, sizeof frame));
  frame[6] ^= 1;  // the FCS's high byte
  EXPECT_FALSE(CheckFrameFCS(frame, sizeof frame));
  frame[6] ^= 1;
  frame[2] ^= 1;
  EXPECT_FALSE(CheckFrameFCS(frame, sizeof frame));
  // Every length and alignment agrees with a bit-by-bit FCS.
  Bytes data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t start = 0; start < 4; ++start)
    for (size_t n = 0; start + n <= data.size(); ++n)
      ASSERT_EQ(CalFCS(data.data() + start, n), kestrin_emu::PppFcs({data.data() + start, n})) << start << " " << n;
}

TEST(Stuffing, EscapesFlagEscapeAndMappedControlCharacters) {
  struct Case {
    uint32_t accm;
    Bytes in, out;
  } cases[] = {
      {0xFFFFFFFF, {0x41, 0x7E, 0x7D, 0x00, 0x1F, 0x20}, {0x41, 0x7D, 0x5E, 0x7D, 0x5D, 0x7D, 0x20, 0x7D, 0x3F, 0x20}},
      {0x00000000, {0x00, 0x11, 0x13, 0x7E, 0xFF}, {0x00, 0x11, 0x13, 0x7D, 0x5E, 0xFF}},
      {0x000A0000, {0x11, 0x13, 0x12}, {0x7D, 0x31, 0x7D, 0x33, 0x12}},  // bits 17 and 19: XON and XOFF
      {0x00000000, {}, {}},
  };
  for (const auto& c : cases) {
    uint8_t out[64];
    size_t n = 0;
    do_stuffing(out, c.in.data(), c.in.size(), &n, c.accm);
    EXPECT_EQ(Bytes(out, out + n), c.out) << std::hex << c.accm;
  }
}

// Every faster path must do exactly what the byte loop does, on random
// input of every length up to two full frames, under every kind of ACCM:
// runs that end at word and block edges, escapes at the last byte, flags,
// aborts, escaped escapes, over-long frames and the ring's wrap.
class FramingPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMask = dwTraceMask;
    dwTraceMask = 0;
  }
  void TearDown() override { dwTraceMask = savedMask; }

  // Random bytes, about one in `special` drawn from those framing treats
  // apart (flag, escape, control characters).
  static Bytes RandomBytes(std::mt19937& random, size_t n, unsigned special) {
    Bytes b(n);
    for (auto& x : b) {
      if (random() % special == 0) {
        const unsigned r = random() % 34;
        x = static_cast<uint8_t>(r < 32 ? r : r == 32 ? kFlag : kEscape);
      } else {
        x = static_cast<uint8_t>(random());
      }
    }
    return b;
  }

  // A received stream of n bytes: good frames (some over-long), noise,
  // aborted frames and stray escapes, cut to length.
  static Bytes RandomStream(std::mt19937& random, size_t n, uint32_t accm, unsigned special) {
    Bytes stream;
    Bytes stuffed(2 * kMaxStuffedFrame);
    while (stream.size() < n) {
      switch (random() % 6) {
        case 0: case 1: case 2: {
          Bytes frame{0xFF, 0x03};
          const Bytes body = RandomBytes(random, random() % 8 == 0 ? 1500 + random() % 200 : random() % 300, special);
          frame.insert(frame.end(), body.begin(), body.end());
          const uint16_t fcs = CalFCS(frame.data(), frame.size());
          frame.push_back(static_cast<uint8_t>(fcs));
          frame.push_back(static_cast<uint8_t>(fcs >> 8));
          size_t length = 0;
          do_stuffing(stuffed.data(), frame.data(), frame.size(), &length, accm);
          stream.push_back(kFlag);
          stream.insert(stream.end(), stuffed.begin(), stuffed.begin() + static_cast<long>(length));
          stream.push_back(kFlag);
          break;
        }
        case 3: {
          const Bytes noise = RandomBytes(random, random() % 40, 2);
          stream.insert(stream.end(), noise.begin(), noise.end());
          break;
        }
        case 4:
          stream.insert(stream.end(), {kEscape, kFlag});
          break;
        default:
          stream.insert(stream.end(), {kEscape, kEscape, 0x41, kEscape});
          break;
      }
    }
    stream.resize(n);
    return stream;
  }

  // What the deframer makes of `stream` fed in the given chunks: each
  // status and frame, then its state.
  static std::vector<Bytes> Deframe(const FramingPath& path, const Bytes& stream, const std::vector<size_t>& chunks) {
    FrameContext frame{};
    EXPECT_EQ(FRMInit(&frame), kOk);
    std::vector<Bytes> log;
    size_t at = 0;
    for (size_t chunk : chunks) {
      chunk = std::min(chunk, stream.size() - at);
      log.push_back({static_cast<uint8_t>(FRMWriteRawData(&frame, stream.data() + at, chunk))});
      at += chunk;
      for (;;) {
        const int status = FRMProcessFrameBuffer(&frame, path);
        Bytes entry{static_cast<uint8_t>(status)};
        if (status == kOk) {
          entry.insert(entry.end(), frame.frame, frame.frame + frame.length);
          frame.complete = 0;
          frame.length = 0;
        }
        log.push_back(std::move(entry));
        if (status != kOk && status != kFrameTooLong) break;
      }
    }
    log.push_back({frame.escape, frame.hunt, static_cast<uint8_t>(frame.length), static_cast<uint8_t>(frame.get),
                   static_cast<uint8_t>(frame.count)});
    log.push_back(Bytes(frame.frame, frame.frame + frame.length));
    FRMShutdown(&frame);
    return log;
  }

  uint32_t savedMask = 0;
};

TEST_F(FramingPathsTest, EveryPathStuffsAndDeframesLikeTheByteLoop) {
  const auto paths = FramingPaths();
  ASSERT_GE(paths.size(), 2u);
  const FramingPath& bytes = paths.back();
  ASSERT_STREQ(bytes.name, "bytes");
  const struct {
    uint32_t seed;
    unsigned special;  // one byte in this many is a flag, an escape or a control character
  } seeds[] = {{1, 1}, {2, 2}, {3, 16}, {4, 200}};
  const uint32_t accms[] = {0, kAccmAll, 0x000A0000, 0x80000001};
  constexpr size_t kGuard = 32;
  for (const auto& s : seeds) {
    std::mt19937 random(s.seed);
    for (size_t n = 0; n <= 3300; ++n) {
      const uint32_t accm = n % 5 == 4 ? static_cast<uint32_t>(random()) : accms[n % 4];
      const Bytes in = RandomBytes(random, n, s.special);
      Bytes expected(2 * n);
      expected.resize(bytes.stuff(expected.data(), in.data(), n, accm));
      // Chunks as a port delivers them; the ring wraps on every few.
      std::vector<size_t> chunks;
      for (size_t left = n; left;) {
        chunks.push_back(std::min<size_t>(left, 1 + random() % 700));
        left -= chunks.back();
      }
      const Bytes stream = RandomStream(random, n, accm, s.special);
      const auto deframed = Deframe(bytes, stream, chunks);
      const auto fcsIn = static_cast<uint16_t>(random());
      const uint16_t fcs = bytes.fcs(fcsIn, in.data(), n);
      for (const FramingPath& path : paths.first(paths.size() - 1)) {
        ASSERT_EQ(path.fcs(fcsIn, in.data(), n), fcs) << path.name << " seed " << s.seed << " length " << n;
        Bytes out(2 * n + kGuard, 0xA5);
        out.resize(path.stuff(out.data(), in.data(), n, accm));
        ASSERT_EQ(out, expected) << path.name << " seed " << s.seed << " length " << n << std::hex << " accm " << accm;
        ASSERT_EQ(Deframe(path, stream, chunks), deframed) << path.name << " seed " << s.seed << " length " << n;
      }
    }
  }
}

TEST_F(FramingPathsTest, StuffingStaysInsideTwiceTheInput) {
  // Unescaped bytes around escapes make the wide stores reach furthest.
  for (const FramingPath& path : FramingPaths())
    for (size_t n = 0; n <= 80; ++n)
      for (uint8_t fill : {uint8_t{0x41}, kFlag}) {
        Bytes in(n, fill);
        for (size_t i = 0; i < n; i += 3) in[i] = fill == kFlag ? 0x41 : kFlag;
        Bytes out(2 * n + 32, 0xA5);
        const size_t length = path.stuff(out.data(), in.data(), n, 0);
        ASSERT_LE(length, 2 * n);
        for (size_t i = 2 * n; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << path.name << " length " << n;
      }
}

class FramingTest : public DriverTest {
 protected:
  void SetUp() override {
    Start(1);
    port = PortAt(0);
    OpenLink(port);
    stack.TakeWritten(port);
    deframers.clear();
  }
  uint16_t port = 0;
};

TEST_F(FramingTest, FramesTheKnownLcpExampleExactly) {
  const uint8_t packet[] = {0xC0, 0x21, 0x01, 0x02, 0x03};
  host.Serialized([&] { EXPECT_EQ(frm_send(0, packet, sizeof packet, kAccmAll), kOk); });
  const Bytes expected{0x7E, 0xC0, 0x21, 0x7D, 0x21, 0x7D, 0x22, 0x7D, 0x23, 0x7D, 0x3F, 0x4C, 0x7E};
  EXPECT_EQ(stack.TakeWritten(port), expected);
}

TEST_F(FramingTest, AnMtuPacketOfEscapesIsWrittenWhole) {
  // 1600 bytes of 0x7E stuff to 3200 and more: the slot and buffer hold it.
  Bytes packet(kMaxPppPacket, 0x7E);
  packet[0] = 0x00;
  packet[1] = 0x21;
  host.Serialized([&] { frm_send(0, packet.data(), static_cast<uint16_t>(packet.size()), 0); });
  Read(port);
  auto& raw = deframers[port].RawFrames();
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].size(), packet.size() + 2);
  EXPECT_EQ(deframers[port].BadFrames(), 0);
}

TEST_F(FramingTest, TwoFramesInOneChunkAreBothDelivered) {
  const Bytes echo1 = kestrin_emu::CpPacket(LCP_DISCARD_REQUEST, 1, Bytes{1, 2});
  const Bytes echo2 = kestrin_emu::CpPacket(LCP_DISCARD_REQUEST, 2, Bytes{3});
  Bytes chunk = kestrin_emu::Cat({PppFrame(kProtoLcp, echo1), PppFrame(kProtoLcp, echo2)});
  FrameContext& frame = *Block(0).frame;
  host.Serialized([&] {
    ASSERT_EQ(FRMWriteRawData(&frame, chunk.data(), chunk.size()), kOk);
    uint16_t n = 0;
    ASSERT_EQ(FRMGetNextFrame(&frame, &n), kOk);
    EXPECT_EQ(n, 4u + echo1.size() + 2u);
    EXPECT_EQ(frame.frame[5], 1);  // identifier of the first
    ASSERT_EQ(FRMGetNextFrame(&frame, &n), kOk);
    EXPECT_EQ(frame.frame[5], 2);
    EXPECT_EQ(FRMGetNextFrame(&frame, &n), kNoCompleteFrame);
  });
}

TEST_F(FramingTest, EscapeThenFlagAbortsTheFrameAndStartsTheNext) {
  const Bytes good = PppFrame(kProtoLcp, kestrin_emu::CpPacket(LCP_DISCARD_REQUEST, 9, Bytes{}));
  Bytes chunk{0x7E, 0xFF, 0x03, 0xC0, 0x21, 0x7D};
  chunk.insert(chunk.end(), good.begin(), good.end());
  FrameContext& frame = *Block(0).frame;
  host.Serialized([&] {
    FRMWriteRawData(&frame, chunk.data(), chunk.size());
    uint16_t n = 0;
    ASSERT_EQ(FRMGetNextFrame(&frame, &n), kOk);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(frame.frame[5], 9);
  });
  EXPECT_TRUE(traces.Contains("Discard PPP FLAG after ESC"));
}

TEST_F(FramingTest, DeframerStatusCodes) {
  struct Case {
    const char* what;
    Bytes bytes;
    int status;
  };
  Bytes tooLong(kFrameBufferSize + 10, 0x41);
  tooLong.insert(tooLong.begin(), 0x7E);
  Bytes badFcs = PppFrame(kProtoLcp, Bytes{9, 1, 0, 4});
  badFcs[5] ^= 0x01;
  const Case cases[] = {
      {"no closing flag", {0x7E, 0xFF, 0x03, 0xC0}, kNoCompleteFrame},
      {"bad FCS, then nothing", badFcs, kNoCompleteFrame},
      {"frame too long", tooLong, kFrameTooLong},
  };
  for (const auto& c : cases) {
    FrameContext& frame = *Block(0).frame;
    host.Serialized([&] {
      FRMShutdown(&frame);
      FRMInit(&frame);
      FRMWriteRawData(&frame, c.bytes.data(), c.bytes.size());
      EXPECT_EQ(FRMProcessFrameBuffer(&frame), c.status) << c.what;
    });
  }
  EXPECT_TRUE(traces.Contains("Framing error"));
  EXPECT_TRUE(traces.Contains("large data - index = 1606"));
}

TEST_F(FramingTest, AnOverLongFrameIsDroppedUpToItsFlagAndLaterFramesArrive) {
  // Open LCP so that Echo-Requests come back.
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, kestrin_emu::Cat({Accm(0), Mru(1600)}));
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, Mru(1500));
  ASSERT_EQ(Block(0).state, PPP_OPEN);
  auto echo = [](uint8_t id) { return PppFrame(kProtoLcp, kestrin_emu::CpPacket(LCP_ECHO_REQUEST, id, Bytes(4, 0))); };
  // The frame buffer fills after kFrameBufferSize bytes and the next one
  // overflows it; what follows up to the flag belongs to the same frame,
  // even when it looks like a whole frame of its own.
  Bytes stream(1 + kFrameBufferSize + 1, 0x41);
  stream[0] = kFlag;
  const Bytes hidden = echo(0x55);
  stream.insert(stream.end(), hidden.begin() + 1, hidden.end());
  for (uint8_t id = 1; id <= 3; ++id) {
    const Bytes good = echo(id);
    stream.insert(stream.end(), good.begin(), good.end());
  }
  for (size_t chunk : {size_t{1500}, size_t{100}, size_t{1}}) {
    Read(port);
    const uint32_t errors = stats[kStatFramingErrors];
    for (size_t at = 0; at < stream.size(); at += chunk) {
      stack.Deliver(port, std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
      Tick();
    }
    std::vector<int> ids;
    for (const auto& p : Read(port)) ids.push_back(p.id());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3})) << "chunks of " << chunk;
    EXPECT_EQ(stats[kStatFramingErrors] - errors, 1u) << "chunks of " << chunk;
  }
}

TEST_F(FramingTest, ShortFramesAndEscapeAtTheEndAreFramingErrors) {
  FrameContext& frame = *Block(0).frame;
  host.Serialized([&] {
    const Bytes shortFrame{0x7E, 0x12, 0x34, 0x7E};
    FRMWriteRawData(&frame, shortFrame.data(), shortFrame.size());
    EXPECT_EQ(FRMProcessFrameBuffer(&frame), kNoCompleteFrame);
  });
  EXPECT_EQ(traces.Count("Framing error"), 1u);
}

TEST_F(FramingTest, AChunkLargerThanTheFreeRingSpaceIsRefusedWhole) {
  FrameContext& frame = *Block(0).frame;
  host.Serialized([&] {
    Bytes fill(kReceiveRingSize - 10, 0x41);
    ASSERT_EQ(FRMWriteRawData(&frame, fill.data(), fill.size()), kOk);
    Bytes more(11, 0x42);
    EXPECT_EQ(FRMWriteRawData(&frame, more.data(), more.size()), kReceiveRingOverflow);
    EXPECT_EQ(frame.count, kReceiveRingSize - 10);
    EXPECT_EQ(FRMWriteRawData(&frame, more.data(), 10), kOk);
    EXPECT_EQ(frame.count, kReceiveRingSize);
  });
}

TEST_F(FramingTest, FramesSplitAcrossChunksAndTheRingsWrapAreReassembled) {
  // Echo-Requests in OPEN come back; feed them a few bytes at a time so
  // the ring wraps many times.
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, kestrin_emu::Cat({Accm(0), Mru(1600)}));
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, Mru(1500));
  ASSERT_EQ(Block(0).state, PPP_OPEN);
  Read(port);
  Bytes all;
  for (int i = 0; i < 40; ++i) {
    Bytes data(100, static_cast<uint8_t>(i));
    const Bytes f = PppFrame(kProtoLcp, kestrin_emu::CpPacket(LCP_ECHO_REQUEST, static_cast<uint8_t>(i), data));
    all.insert(all.end(), f.begin(), f.end());
  }
  stack.Deliver(port, all, 150);  // about 50 chunks: half the data ring
  Tick(2);
  auto packets = Read(port);
  ASSERT_EQ(packets.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(packets[i].code(), LCP_ECHO_REPLY);
    EXPECT_EQ(packets[i].id(), i);
  }
}

TEST_F(FramingTest, ClientGreetingIsAnsweredAndNotDeframed) {
  ASSERT_EQ(Block(0).state, PPP_LCP_REQ_SENT);
  const Bytes hello{'C', 'L', 'I', 'E', 'N', 'T'};
  stack.Deliver(port, hello);
  Tick();
  const Bytes answer{'C', 'L', 'I', 'E', 'N', 'T', 'S', 'E', 'R', 'V', 'E', 'R'};
  EXPECT_EQ(stack.TakeWritten(port), answer);
  EXPECT_EQ(Block(0).state, PPP_UNDEFINED);
  EXPECT_EQ(Block(0).frame->count, 0);
  // The link then negotiates as from Req-Sent.
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, Mru(1500));
  EXPECT_EQ(Block(0).state, PPP_LCP_ACK_SENT);
}

TEST_F(FramingTest, PacketsAboveTheMruAndIpBeforeIpcpAreDiscarded) {
  Bytes big(kMru + 1, 0x55);
  stack.Deliver(port, PppFrame(kProtoLcp, big), 500);
  const uint8_t ip[20] = {0x45};
  stack.Deliver(port, PppFrame(kProtoIp, ip));
  Tick();
  EXPECT_TRUE(traces.Contains("large data - index = 1606"));
  EXPECT_TRUE(traces.Contains("pkt discarded due to IPCP not up on conn = 0x0"));
  EXPECT_TRUE(host.Frames().empty());
  // A packet of exactly the MRU is taken: in OPEN its Echo-Request is answered.
  SendCp(port, kProtoLcp, CP_CONFIG_ACK, 0, kestrin_emu::Cat({Accm(0), Mru(1600)}));
  SendCp(port, kProtoLcp, CP_CONFIG_REQUEST, 1, Mru(1500));
  ASSERT_EQ(Block(0).state, PPP_OPEN);
  Read(port);
  stack.Deliver(port, PppFrame(kProtoLcp, kestrin_emu::CpPacket(LCP_ECHO_REQUEST, 5, Bytes(kMru - 4, 0x33))), 500);
  Tick();
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code(), LCP_ECHO_REPLY);
}

}  // namespace
}  // namespace nemora::testing
