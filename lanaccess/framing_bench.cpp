// Framing throughput over a realistic mix of IP packets, in bytes per
// second: frm_send (stuffing in runs) and the deframer, each beside a
// plain byte-at-a-time version of the same work and beside memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "nemora.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes as a LAN link sees them: many small (ACKs, DNS), some mid-sized,
// many full-sized; payload bytes uniformly random, so about one byte in
// 128 needs an escape with the ACCM of 0 that peers ask for.
std::vector<Bytes> PacketMix() {
  std::mt19937 random(7);
  const size_t sizes[] = {40, 40, 52, 76, 120, 576, 1024, 1500, 1500, 1500};
  std::vector<Bytes> packets;
  for (int i = 0; i < 200; ++i) {
    Bytes p(2 + sizes[i % 10]);
    p[0] = 0x00;
    p[1] = 0x21;
    for (size_t j = 2; j < p.size(); ++j) p[j] = static_cast<uint8_t>(random());
    packets.push_back(std::move(p));
  }
  return packets;
}

size_t TotalBytes(const std::vector<Bytes>& packets) {
  size_t n = 0;
  for (const auto& p : packets) n += p.size();
  return n;
}

// The same framing, one byte at a time: escape test, store and FCS update
// for every byte.
size_t FrameByteAtATime(uint8_t* out, const uint8_t* in, size_t n, uint32_t accm) {
  size_t o = 0;
  uint16_t fcs = 0xFFFF;
  auto put = [&](uint8_t b) {
    if (b == 0x7E || b == 0x7D || (b < 0x20 && ((accm >> b) & 1))) {
      out[o++] = 0x7D;
      out[o++] = b ^ 0x20;
    } else {
      out[o++] = b;
    }
  };
  out[o++] = 0x7E;
  for (size_t i = 0; i < n; ++i) {
    fcs = static_cast<uint16_t>((fcs >> 8) ^ nemora::fcstab[(fcs ^ in[i]) & 0xFF]);
    put(in[i]);
  }
  fcs = static_cast<uint16_t>(~fcs);
  put(static_cast<uint8_t>(fcs));
  put(static_cast<uint8_t>(fcs >> 8));
  out[o++] = 0x7E;
  return o;
}

void BM_frm_send(benchmark::State& state) {
  nemora::dwTraceMask = 0;
  const auto packets = PacketMix();
  // A block without a send queue: PPPSend drops the frame after counting
  // it, so this is framing and its allocation alone.
  nemora::pppConnectionArray[0].queue = nullptr;
  for (auto _ : state)
    for (const auto& p : packets) benchmark::DoNotOptimize(nemora::frm_send(0, p.data(), static_cast<uint16_t>(p.size()), 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(packets)));
}
BENCHMARK(BM_frm_send);

void BM_FrameByteAtATime(benchmark::State& state) {
  const auto packets = PacketMix();
  Bytes out(nemora::kMaxStuffedFrame);
  for (auto _ : state)
    for (const auto& p : packets) benchmark::DoNotOptimize(FrameByteAtATime(out.data(), p.data(), p.size(), 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(packets)));
}
BENCHMARK(BM_FrameByteAtATime);

void BM_StuffInRuns(benchmark::State& state) {
  const auto packets = PacketMix();
  Bytes out(nemora::kMaxStuffedFrame);
  for (auto _ : state) {
    for (const auto& p : packets) {
      size_t n = 0;
      nemora::do_stuffing(out.data(), p.data(), p.size(), &n, 0);
      benchmark::DoNotOptimize(nemora::CalFCS(p.data(), p.size()));
      benchmark::DoNotOptimize(n);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(packets)));
}
BENCHMARK(BM_StuffInRuns);

void BM_Memcpy(benchmark::State& state) {
  const auto packets = PacketMix();
  Bytes out(nemora::kMaxStuffedFrame);
  for (auto _ : state)
    for (const auto& p : packets) {
      std::memcpy(out.data(), p.data(), p.size());
      benchmark::ClobberMemory();
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(packets)));
}
BENCHMARK(BM_Memcpy);

// The received stream: every packet framed as a peer sends it, with
// address and control, cut into 512-byte chunks as the port delivers them.
Bytes WireStream(const std::vector<Bytes>& packets) {
  Bytes wire;
  Bytes out(nemora::kMaxStuffedFrame + 4);
  for (const auto& p : packets) {
    Bytes withAc{0xFF, 0x03};
    withAc.insert(withAc.end(), p.begin(), p.end());
    const size_t n = FrameByteAtATime(out.data(), withAc.data(), withAc.size(), 0);
    wire.insert(wire.end(), out.begin(), out.begin() + n);
  }
  return wire;
}

void BM_Deframer(benchmark::State& state) {
  nemora::dwTraceMask = 0;
  const auto packets = PacketMix();
  const Bytes wire = WireStream(packets);
  nemora::FrameContext frame{};
  nemora::FRMInit(&frame);
  size_t frames = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < wire.size(); at += 512) {
      const size_t n = std::min<size_t>(512, wire.size() - at);
      nemora::FRMWriteRawData(&frame, wire.data() + at, n);
      uint16_t length;
      while (nemora::FRMGetNextFrame(&frame, &length) == nemora::kOk) ++frames;
    }
  }
  if (frames != packets.size() * state.iterations()) state.SkipWithError("frames lost");
  nemora::FRMShutdown(&frame);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_Deframer);

// The same deframing, one byte at a time with the FCS updated per byte and
// no ring in between.
void BM_DeframeByteAtATime(benchmark::State& state) {
  const auto packets = PacketMix();
  const Bytes wire = WireStream(packets);
  Bytes frame(nemora::kFrameBufferSize);
  size_t frames = 0;
  for (auto _ : state) {
    size_t length = 0;
    bool escape = false;
    uint16_t fcs = 0xFFFF;
    for (uint8_t b : wire) {
      if (b == 0x7E) {
        if (length > 2 && fcs == nemora::kFcsGood) ++frames;
        length = 0;
        fcs = 0xFFFF;
        escape = false;
        continue;
      }
      if (b == 0x7D) {
        escape = true;
        continue;
      }
      if (escape) b ^= 0x20, escape = false;
      if (length < frame.size()) frame[length++] = b;
      fcs = static_cast<uint16_t>((fcs >> 8) ^ nemora::fcstab[(fcs ^ b) & 0xFF]);
    }
  }
  if (frames != packets.size() * state.iterations()) state.SkipWithError("frames lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_DeframeByteAtATime);

void BM_MemcpyWire(benchmark::State& state) {
  const Bytes wire = WireStream(PacketMix());
  Bytes out(wire.size());
  for (auto _ : state) {
    std::memcpy(out.data(), wire.data(), wire.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_MemcpyWire);

}  // namespace
