// ALSA wave devices: any PCM name ALSA knows (a sound card, "default", a
// "file" or "null" plugin).  The device thread keeps the pace; a read or
// write that blocks in ALSA keeps the thread running for the suite clock,
// so virtual time waits for a PCM that runs on real time (the null
// plugin does) instead of ending the audio before ALSA took it.
#include <alsa/asoundlib.h>

#include <cstring>

#include "suite/clock.h"
#include "wave_backend.h"

namespace suite::wave {
namespace {

// ALSA reports faults through this handler; devices report them by result.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaStream final : public Stream {
 public:
  AlsaStream(snd_pcm_t* pcm, const WAVEFORMATEX& format) : pcm_(pcm), frameBytes_(format.nBlockAlign),
      silence_(format.wBitsPerSample == 8 ? 0x80 : 0) {}
  ~AlsaStream() override { snd_pcm_close(pcm_); }

  void Read(std::span<uint8_t> data) override {
    const snd_pcm_uframes_t frames = data.size() / frameBytes_;
    snd_pcm_uframes_t done = 0;
    while (done < frames) {
      const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, data.data() + done * frameBytes_, frames - done);
      if (got > 0) {
        done += static_cast<snd_pcm_uframes_t>(got);
      } else if (got == 0 || snd_pcm_recover(pcm_, static_cast<int>(got), 1) < 0) {
        break;
      }
    }
    std::memset(data.data() + done * frameBytes_, silence_, (frames - done) * frameBytes_);
  }

  void Write(std::span<const uint8_t> data) override {
    const snd_pcm_uframes_t frames = data.size() / frameBytes_;
    snd_pcm_uframes_t done = 0;
    while (done < frames) {
      const snd_pcm_sframes_t put = snd_pcm_writei(pcm_, data.data() + done * frameBytes_, frames - done);
      if (put > 0) {
        done += static_cast<snd_pcm_uframes_t>(put);
        // The device keeps the pace itself: play at once rather than wait
        // for ALSA's start threshold.
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
      } else if (put == 0 || snd_pcm_recover(pcm_, static_cast<int>(put), 1) < 0) {
        break;
      }
    }
  }

  bool Finish() override {
    return snd_pcm_drain(pcm_) == 0;
  }

 private:
  snd_pcm_t* pcm_;
  size_t frameBytes_;
  int silence_;
};

}  // namespace

bool AlsaAccepts(const DeviceConfig&, const WAVEFORMATEX&) { return true; }

std::unique_ptr<Stream> OpenAlsa(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error) {
  static const bool quiet = snd_lib_error_set_handler(Quiet) == 0;
  (void)quiet;
  error = MMSYSERR_ERROR;
  snd_pcm_t* pcm = nullptr;
  const auto stream = config.direction == Direction::in ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
  {
    clock::BlockingRegion blocked;
    if (snd_pcm_open(&pcm, config.target.c_str(), stream, 0) < 0) return nullptr;
  }
  const auto sampleFormat = format.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
  // Resampling allowed, a fifth of a second of buffering.
  if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels, format.nSamplesPerSec, 1,
                         200000) < 0) {
    snd_pcm_close(pcm);
    error = WAVERR_BADFORMAT;
    return nullptr;
  }
  return std::make_unique<AlsaStream>(pcm, format);
}

}  // namespace suite::wave
