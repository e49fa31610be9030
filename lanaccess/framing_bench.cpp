// Framing throughput over a realistic mix of IP packets: frm_send and the
// deframer, each beside a plain byte-at-a-time loop of the same work and
// beside memcpy of the same bytes, under the ACCM peers ask for (0), the
// one LCP uses (all control characters) and on packets whose every byte
// needs an escape.  The run ends with one "ratio to byte loop" line per
// direction and case, measured on the same input in this run (each figure
// the best of five repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "nemora.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- The packets -----------------------------------------------------------

void Put16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// An IPv4 packet of `size` bytes with a real header (and its checksum), a
// TCP or UDP header and the given payload bytes, behind the PPP protocol
// field.
Bytes IpPacket(size_t size, bool tcp, const Bytes& payload, uint16_t id) {
  Bytes p(2 + size, 0);
  Put16(p, 0, 0x0021);
  uint8_t* ip = p.data() + 2;
  ip[0] = 0x45;
  ip[2] = static_cast<uint8_t>(size >> 8), ip[3] = static_cast<uint8_t>(size);
  ip[4] = static_cast<uint8_t>(id >> 8), ip[5] = static_cast<uint8_t>(id);
  ip[6] = 0x40;  // don't fragment
  ip[8] = 64;
  ip[9] = tcp ? 6 : 17;
  const uint8_t addresses[8] = {192, 168, 1, 10, 10, 0, 0, 1};
  std::memcpy(ip + 12, addresses, 8);
  uint32_t sum = 0;
  for (int i = 0; i < 20; i += 2) sum += ip[i] << 8 | ip[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = static_cast<uint8_t>(~sum >> 8), ip[11] = static_cast<uint8_t>(~sum);
  uint8_t* l4 = ip + 20;
  size_t header = 20 + 8;
  if (tcp) {
    l4[0] = 0xC3, l4[1] = 0x50, l4[2] = 0x00, l4[3] = 0x50;  // 50000 -> 80
    l4[4] = static_cast<uint8_t>(id), l4[7] = 1;            // sequence
    l4[11] = 1;                                              // acknowledgement
    l4[12] = 0x50, l4[13] = 0x18, l4[14] = 0xFA, l4[15] = 0xF0;
    header = 20 + 20;
  } else {
    l4[0] = 0xD4, l4[1] = 0x31, l4[2] = 0x00, l4[3] = 0x35;  // -> 53
    l4[4] = static_cast<uint8_t>((size - 20) >> 8), l4[5] = static_cast<uint8_t>(size - 20);
  }
  for (size_t i = header; i < size; ++i) p[2 + i] = payload[(i - header) % payload.size()];
  return p;
}

// What a LAN link carries: many bare ACKs and small queries, some mid-sized
// packets and many full-sized ones; payloads half text (HTTP headers and
// HTML, CR LF line ends) and half binary (uniform bytes, as compressed or
// encrypted data is).
std::vector<Bytes> PacketMix() {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 1600)
    text +=
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: max-age=600\r\n\r\n"
        "<html><head><title>Status</title></head>\n<body>\n\t<p>Link up, 3 peers.</p>\n</body></html>\r\n";
  const Bytes textPayload(text.begin(), text.end());
  Bytes binaryPayload(1600);
  for (auto& b : binaryPayload) b = static_cast<uint8_t>(random());
  const struct {
    size_t size;
    bool tcp;
  } shapes[] = {{40, true}, {40, true}, {52, true}, {76, false}, {120, false},
                {576, true}, {1024, true}, {1500, true}, {1500, true}, {1500, true}};
  std::vector<Bytes> packets;
  for (uint16_t i = 0; i < 200; ++i) {
    const auto& shape = shapes[i % 10];
    packets.push_back(IpPacket(shape.size, shape.tcp, i % 2 ? textPayload : binaryPayload, i));
  }
  return packets;
}

// The same sizes, every byte one that ACCM all escapes.
std::vector<Bytes> AllEscapedMix() {
  std::mt19937 random(11);
  std::vector<Bytes> packets = PacketMix();
  for (auto& p : packets)
    for (auto& b : p) {
      const unsigned r = random() % 34;
      b = static_cast<uint8_t>(r < 32 ? r : r == 32 ? nemora::kFlag : nemora::kEscape);
    }
  return packets;
}

size_t TotalBytes(const std::vector<Bytes>& packets) {
  size_t n = 0;
  for (const auto& p : packets) n += p.size();
  return n;
}

// ---- The byte loops ----------------------------------------------------------

// Framing one byte at a time: FCS update, escape test and store per byte.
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

// Deframing one byte at a time, the FCS updated per byte, no ring between.
size_t DeframeByteAtATime(const Bytes& wire, Bytes& frame) {
  size_t frames = 0, length = 0;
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
  return frames;
}

// The received stream: every packet framed as a peer sends it, with
// address and control.
Bytes WireStream(const std::vector<Bytes>& packets, uint32_t accm) {
  Bytes wire;
  Bytes out(nemora::kMaxStuffedFrame + 8);
  for (const auto& p : packets) {
    Bytes withAc{0xFF, 0x03};
    withAc.insert(withAc.end(), p.begin(), p.end());
    const size_t n = FrameByteAtATime(out.data(), withAc.data(), withAc.size(), accm);
    wire.insert(wire.end(), out.begin(), out.begin() + static_cast<long>(n));
  }
  return wire;
}

// ---- The cases ---------------------------------------------------------------

struct Case {
  const char* name;
  uint32_t accm;
  std::vector<Bytes> packets;
  Bytes wire;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases = [] {
    std::vector<Case> c;
    c.push_back({"ACCM 0", 0, PacketMix(), {}});
    c.push_back({"ACCM all", nemora::kAccmAll, PacketMix(), {}});
    c.push_back({"all escaped", nemora::kAccmAll, AllEscapedMix(), {}});
    for (auto& k : c) k.wire = WireStream(k.packets, k.accm);
    return c;
  }();
  return cases;
}

void Send(benchmark::State& state, const Case& c) {
  nemora::dwTraceMask = 0;
  // A block without a send queue: PPPSend drops the frame after counting
  // it, so this is framing and its allocation alone.
  nemora::pppConnectionArray[0].queue = nullptr;
  for (auto _ : state)
    for (const auto& p : c.packets)
      benchmark::DoNotOptimize(nemora::frm_send(0, p.data(), static_cast<uint16_t>(p.size()), c.accm));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(c.packets)));
}

void SendByteLoop(benchmark::State& state, const Case& c) {
  Bytes out(nemora::kMaxStuffedFrame);
  for (auto _ : state)
    for (const auto& p : c.packets) {
      benchmark::DoNotOptimize(FrameByteAtATime(out.data(), p.data(), p.size(), c.accm));
      benchmark::ClobberMemory();
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(c.packets)));
}

void SendMemcpy(benchmark::State& state, const Case& c) {
  Bytes out(nemora::kMaxStuffedFrame);
  for (auto _ : state)
    for (const auto& p : c.packets) {
      std::memcpy(out.data(), p.data(), p.size());
      benchmark::ClobberMemory();
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(c.packets)));
}

// The wire in 512-byte chunks, as the port delivers it.
void Receive(benchmark::State& state, const Case& c) {
  nemora::dwTraceMask = 0;
  nemora::FrameContext frame{};
  nemora::FRMInit(&frame);
  size_t frames = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < c.wire.size(); at += 512) {
      const size_t n = std::min<size_t>(512, c.wire.size() - at);
      nemora::FRMWriteRawData(&frame, c.wire.data() + at, n);
      uint16_t length;
      while (nemora::FRMGetNextFrame(&frame, &length) == nemora::kOk) ++frames;
    }
  }
  if (frames != c.packets.size() * state.iterations()) state.SkipWithError("frames lost");
  nemora::FRMShutdown(&frame);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.wire.size()));
}

void ReceiveByteLoop(benchmark::State& state, const Case& c) {
  Bytes frame(nemora::kFrameBufferSize);
  size_t frames = 0;
  for (auto _ : state) {
    frames += DeframeByteAtATime(c.wire, frame);
    benchmark::ClobberMemory();
  }
  if (frames != c.packets.size() * state.iterations()) state.SkipWithError("frames lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.wire.size()));
}

void ReceiveMemcpy(benchmark::State& state, const Case& c) {
  Bytes out(c.wire.size());
  for (auto _ : state) {
    std::memcpy(out.data(), c.wire.data(), c.wire.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.wire.size()));
}

// Keeps each benchmark's best bytes per second over its repetitions (the
// run least disturbed by other work on the machine) for the summary.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (run.error_occurred || run.run_type != Run::RT_Iteration || rate == run.counters.end()) continue;
      double& best = rates[run.run_name.function_name];
      best = std::max(best, static_cast<double>(rate->second));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const struct {
    const char* direction;
    void (*driver)(benchmark::State&, const Case&);
    void (*byteLoop)(benchmark::State&, const Case&);
    void (*memcpy)(benchmark::State&, const Case&);
  } directions[] = {{"send", Send, SendByteLoop, SendMemcpy}, {"receive", Receive, ReceiveByteLoop, ReceiveMemcpy}};
  for (const auto& d : directions)
    for (const Case& c : Cases()) {
      const std::string prefix = std::string(d.direction) + " " + c.name + "/";
      const std::pair<const char*, void (*)(benchmark::State&, const Case&)> runs[] = {
          {"driver", d.driver}, {"byte loop", d.byteLoop}, {"memcpy", d.memcpy}};
      for (const auto& [name, run] : runs)
        benchmark::RegisterBenchmark((prefix + name).c_str(), run, c)->MinTime(0.1)->Repetitions(5);
    }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto rate = [&](const std::string& name) {
    const auto it = collector.rates.find(name);
    return it == collector.rates.end() ? 0.0 : it->second;
  };
  std::printf("\nMB/s        driver  byte loop     memcpy\n");
  std::vector<std::string> ratios;
  for (const auto& d : directions)
    for (const Case& c : Cases()) {
      const std::string prefix = std::string(d.direction) + " " + c.name;
      const double driver = rate(prefix + "/driver"), loop = rate(prefix + "/byte loop");
      const double copy = rate(prefix + "/memcpy");
      if (driver == 0 || loop == 0) continue;  // filtered out or failed
      std::printf("%-20s %10.0f %10.0f %10.0f\n", prefix.c_str(), driver / 1e6, loop / 1e6, copy / 1e6);
      char line[96];
      std::snprintf(line, sizeof line, "ratio to byte loop, %s: %.2f", prefix.c_str(), driver / loop);
      ratios.push_back(line);
    }
  for (const auto& line : ratios) std::printf("%s\n", line.c_str());
  return 0;
}
