// Test helpers for Cantrel.
#include "cantrel_fixture.h"

#include <sndfile.h>

#include <cstdlib>
#include <stdexcept>

namespace cantrel::test {

std::string Scratch(const std::string& name) { return std::string(std::getenv("SUITE_TEST_DIR")) + "/" + name; }

std::vector<short> Ramp(size_t count, int step) {
  std::vector<short> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<short>(static_cast<int>(i) * step + 1);
  return samples;
}

void WriteWav(const std::string& path, const std::vector<short>& samples, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error("cannot write " + path);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

std::vector<short> ReadWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return samples;
}

Library::Library(const char* moduleName) : module(LoadLibraryA(moduleName)) {
  if (!module) throw std::runtime_error("cannot load Cantrel");
#define CANTREL_EXPORT(name) name = reinterpret_cast<decltype(name)>(GetProcAddress(module, #name));
#include "cantrel_exports.inc"
#undef CANTREL_EXPORT
}

Library::~Library() {
  if (module) FreeLibrary(module);
}

}  // namespace cantrel::test
