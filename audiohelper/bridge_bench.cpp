// What a bridge costs: CPU time per second of audio moved from a wave-in
// device to a wave-out device (WAV files, on the virtual clock, so only
// the work counts), beside a plain copy of the same bytes.
#include <sndfile.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio_bridge.h"
#include "mmsystem.h"
#include "suite/clock.h"
#include "suite/wave.h"
#include "suite/wave_backend.h"

namespace {

constexpr int kSeconds = 10;

std::string g_dir;

std::string MakeInput(int rate, int channels) {
  const std::string path = g_dir + "/in-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav";
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<short> samples(static_cast<size_t>(rate) * channels * (kSeconds + 1));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i * 31);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return path;
}

void Configure(const std::string& input) {
  if (!suite::wave::Configure("in:wav:In:" + input + ";out:wav:Out:" + g_dir + "/out.wav")) std::abort();
}

// Cantrel's bridge: 8 kHz mono in 512-byte buffers.
void BM_Bridge8kMono(benchmark::State& state) {
  Configure(MakeInput(8000, 1));
  for (auto _ : state) {
    cantrel::AudioBridge bridge;
    if (!bridge.Start(0, 0)) state.SkipWithError("bridge did not start");
    suite::clock::AdvanceBy(kSeconds * 1000);
    bridge.Stop();
  }
  state.SetItemsProcessed(state.iterations() * kSeconds);  // seconds of audio
}
BENCHMARK(BM_Bridge8kMono)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same loop at 44.1 kHz stereo: 4 KiB buffers, ten on each side.
void BM_Bridge44kStereo(benchmark::State& state) {
  Configure(MakeInput(44100, 2));
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  for (auto _ : state) {
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEIN in = nullptr;
    HWAVEOUT out = nullptr;
    waveInOpen(&in, 0, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
    waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_NULL);
    std::vector<std::vector<char>> data(20, std::vector<char>(4096));
    std::vector<WAVEHDR> headers(20);
    for (int i = 0; i < 20; ++i) {
      headers[i].lpData = data[i].data();
      headers[i].dwBufferLength = 4096;
      if (i < 10) {
        waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR));
        waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR));
      } else {
        waveOutPrepareHeader(out, &headers[i], sizeof(WAVEHDR));
      }
    }
    waveInStart(in);
    const uint64_t end = suite::clock::Now() + kSeconds * 1000;
    int capture = 0, playback = 10;
    while (suite::clock::Now() < end) {
      WaitForSingleObject(done, INFINITE);
      while (headers[capture].dwFlags & WHDR_DONE) {
        WAVEHDR& outHdr = headers[playback];
        if (!(outHdr.dwFlags & WHDR_INQUEUE)) {
          std::memcpy(outHdr.lpData, headers[capture].lpData, headers[capture].dwBytesRecorded);
          outHdr.dwBufferLength = headers[capture].dwBytesRecorded;
          waveOutWrite(out, &outHdr, sizeof(WAVEHDR));
          playback = playback == 19 ? 10 : playback + 1;
        }
        waveInAddBuffer(in, &headers[capture], sizeof(WAVEHDR));
        capture = (capture + 1) % 10;
      }
    }
    waveInReset(in);
    waveOutReset(out);
    for (int i = 0; i < 20; ++i)
      i < 10 ? waveInUnprepareHeader(in, &headers[i], sizeof(WAVEHDR))
             : waveOutUnprepareHeader(out, &headers[i], sizeof(WAVEHDR));
    waveInClose(in);
    waveOutClose(out);
    CloseHandle(done);
  }
  state.SetItemsProcessed(state.iterations() * kSeconds);
}
BENCHMARK(BM_Bridge44kStereo)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Wall time from a recorded buffer being done (the input stream reads it)
// to its samples handed to the output (the output stream gets them): the
// bridge's own work, without the 64 ms of queued audio ahead of it, which
// the virtual clock skips.
class ProbeBackend final : public suite::wave::Backend {
 public:
  using Clock = std::chrono::steady_clock;
  bool Accepts(const suite::wave::DeviceConfig&, const WAVEFORMATEX&) override { return true; }
  std::unique_ptr<suite::wave::Stream> Open(const suite::wave::DeviceConfig& config, const WAVEFORMATEX&,
                                            MMRESULT&) override {
    if (config.direction == suite::wave::Direction::in) return std::make_unique<In>(*this);
    return std::make_unique<Out>(*this);
  }
  double total = 0;
  long count = 0;

 private:
  struct In final : suite::wave::Stream {
    explicit In(ProbeBackend& probe) : probe(probe) {}
    void Read(std::span<uint8_t> data) override {
      const short n = static_cast<short>(++probe.sequence);
      std::memset(data.data(), 0, data.size());
      std::memcpy(data.data(), &n, sizeof(n));
      std::lock_guard guard(probe.lock);
      probe.readAt[n] = Clock::now();
    }
    ProbeBackend& probe;
  };
  struct Out final : suite::wave::Stream {
    explicit Out(ProbeBackend& probe) : probe(probe) {}
    void Write(std::span<const uint8_t> data) override {
      short n = 0;
      std::memcpy(&n, data.data(), sizeof(n));
      std::lock_guard guard(probe.lock);
      const auto it = probe.readAt.find(n);
      if (n == 0 || it == probe.readAt.end() || probe.seen.count(n)) return;  // silence or a repeat
      probe.seen[n] = true;
      probe.total += std::chrono::duration<double, std::micro>(Clock::now() - it->second).count();
      ++probe.count;
    }
    ProbeBackend& probe;
  };
  std::mutex lock;  // the two device threads
  short sequence = 0;
  std::map<short, Clock::time_point> readAt;
  std::map<short, bool> seen;
};

void BM_BridgeLatency(benchmark::State& state) {
  ProbeBackend probe;
  suite::wave::RegisterBackend("probe", &probe);
  if (!suite::wave::Configure("in:probe:In:x;out:probe:Out:x")) std::abort();
  for (auto _ : state) {
    cantrel::AudioBridge bridge;
    if (!bridge.Start(0, 0)) state.SkipWithError("bridge did not start");
    suite::clock::AdvanceBy(1000);
    bridge.Stop();
  }
  state.counters["latency_us"] = probe.count ? probe.total / probe.count : 0;
  suite::wave::Configure("");
  suite::wave::RegisterBackend("probe", nullptr);
}
BENCHMARK(BM_BridgeLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: copying the same bytes buffer by buffer.
void BM_PlainCopy(benchmark::State& state) {
  const size_t bytesPerSecond = static_cast<size_t>(state.range(0)), buffer = static_cast<size_t>(state.range(1));
  std::vector<char> from(buffer * 10), to(buffer * 10);
  for (auto _ : state) {
    for (size_t moved = 0, i = 0; moved < bytesPerSecond * kSeconds; moved += buffer, i = (i + 1) % 10)
      std::memcpy(to.data() + i * buffer, from.data() + i * buffer, buffer);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSeconds);
}
BENCHMARK(BM_PlainCopy)->Args({16000, 512})->Args({176400, 4096});

}  // namespace

int main(int argc, char** argv) {
  suite::clock::SetMode(suite::clock::Mode::virtual_time);
  suite::clock::AdoptCurrentThread();
  g_dir = (std::filesystem::temp_directory_path() / "cantrel-bench-XXXXXX").string();
  if (!mkdtemp(g_dir.data())) return 2;
  setenv("SUITE_HIVE", (g_dir + "/hive.db").c_str(), 1);
  setenv("SUITE_RUNTIME_DIR", (g_dir + "/run").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_dir);
  return 0;
}
