// WAV-file wave devices, through libsndfile.  A wave-in device plays its
// file into the program at the file's own rate and channel count, then
// silence; a wave-out device writes what it plays to a scratch file beside
// its target and renames it over the target when the device closes, so
// the target is always a whole file.
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "wave_backend.h"

namespace suite::wave {
namespace {

class WavIn final : public Stream {
 public:
  WavIn(SNDFILE* file, const WAVEFORMATEX& format) : file_(file), format_(format) {}
  ~WavIn() override { sf_close(file_); }

  void Read(std::span<uint8_t> data) override {
    const size_t samples = data.size() / (format_.wBitsPerSample / 8);
    if (samples == 0) return;  // a buffer stopped before its first sample
    samples_.assign(samples, 0);
    sf_count_t got = 0;
    if (!ended_) {
      got = sf_read_short(file_, samples_.data(), static_cast<sf_count_t>(samples));
      if (got < static_cast<sf_count_t>(samples)) ended_ = true;
    }
    if (format_.wBitsPerSample == 16) {
      std::memcpy(data.data(), samples_.data(), samples * 2);
    } else {
      for (size_t i = 0; i < samples; ++i) data[i] = static_cast<uint8_t>((samples_[i] >> 8) + 128);
    }
  }

 private:
  SNDFILE* file_;
  WAVEFORMATEX format_;
  bool ended_ = false;
  std::vector<short> samples_;
};

class WavOut final : public Stream {
 public:
  WavOut(SNDFILE* file, std::string scratch, std::string target, const WAVEFORMATEX& format)
      : file_(file), scratch_(std::move(scratch)), target_(std::move(target)), format_(format) {}
  ~WavOut() override {
    if (file_) {
      sf_close(file_);
      std::remove(scratch_.c_str());
    }
  }

  void Write(std::span<const uint8_t> data) override {
    if (format_.wBitsPerSample == 16) {
      samples_.resize(data.size() / 2);
      if (!samples_.empty()) std::memcpy(samples_.data(), data.data(), samples_.size() * 2);
    } else {
      samples_.resize(data.size());
      for (size_t i = 0; i < data.size(); ++i) samples_[i] = static_cast<short>((data[i] - 128) << 8);
    }
    Put();
  }

  void Silence(uint64_t frames) override {
    samples_.assign(frames * format_.nChannels, 0);
    Put();
  }

  bool Finish() override {
    sf_write_sync(file_);
    const bool ok = !failed_ && sf_close(file_) == 0;
    file_ = nullptr;
    if (ok && std::rename(scratch_.c_str(), target_.c_str()) == 0) return true;
    std::remove(scratch_.c_str());
    return false;
  }

 private:
  void Put() {
    const auto n = static_cast<sf_count_t>(samples_.size());
    if (sf_write_short(file_, samples_.data(), n) != n) failed_ = true;
  }

  SNDFILE* file_;
  std::string scratch_, target_;
  WAVEFORMATEX format_;
  bool failed_ = false;
  std::vector<short> samples_;
};

}  // namespace

bool WavAccepts(const DeviceConfig& config, const WAVEFORMATEX& format) {
  if (config.direction == Direction::out) return true;
  SF_INFO info{};
  SNDFILE* file = sf_open(config.target.c_str(), SFM_READ, &info);
  if (!file) return false;
  sf_close(file);
  return static_cast<unsigned>(info.samplerate) == format.nSamplesPerSec &&
         static_cast<unsigned>(info.channels) == format.nChannels;
}

std::unique_ptr<Stream> OpenWav(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error) {
  error = MMSYSERR_ERROR;
  if (config.direction == Direction::in) {
    SF_INFO info{};
    SNDFILE* file = sf_open(config.target.c_str(), SFM_READ, &info);
    if (!file) return nullptr;
    return std::make_unique<WavIn>(file, format);
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(format.nSamplesPerSec);
  info.channels = format.nChannels;
  info.format = SF_FORMAT_WAV | (format.wBitsPerSample == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
  std::string scratch = config.target + ".partial-" + std::to_string(::getpid());
  SNDFILE* file = sf_open(scratch.c_str(), SFM_WRITE, &info);
  if (!file) return nullptr;
  return std::make_unique<WavOut>(file, std::move(scratch), config.target, format);
}

}  // namespace suite::wave
