// The DFU suffix CRC over a 1 MB image (the radio's flash), beside zlib's
// crc32 of the same bytes; both give the same value but for the final
// inversion the suffix leaves out.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "dfu_suffix.h"
#include "dfu_test_file.h"

namespace {

const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = fennic::test::RawImage(1u << 20);
  return image;
}

void BM_DfuCrc(benchmark::State& state) {
  const auto& image = Image();
  for (auto _ : state) benchmark::DoNotOptimize(fennic::DfuCrc(fennic::kCrcStart, image));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_DfuCrc);

void BM_ZlibCrc32(benchmark::State& state) {
  const auto& image = Image();
  const auto zlib = static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(image.size())));
  if (~zlib != fennic::DfuCrc(fennic::kCrcStart, image)) {
    state.SkipWithError("the two CRCs differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, image.data(), static_cast<uInt>(image.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ZlibCrc32);

}  // namespace
