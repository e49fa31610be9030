// The scripted headset's audio: file streams that live only while the
// audio link does.
#include "headset_audio.h"

namespace btworld {
namespace {

class LinkedStream final : public suite::wave::Stream {
 public:
  LinkedStream(const HeadsetAudio& headset, std::unique_ptr<suite::wave::Stream> file)
      : headset_(headset), file_(std::move(file)) {}
  void Read(std::span<uint8_t> data) override { file_->Read(data); }
  void Write(std::span<const uint8_t> data) override {
    if (headset_.AudioUp()) file_->Write(data);
  }
  void Silence(uint64_t frames) override { file_->Silence(frames); }
  bool Finish() override { return file_->Finish(); }
  bool Alive() const override { return headset_.AudioUp(); }

 private:
  const HeadsetAudio& headset_;
  std::unique_ptr<suite::wave::Stream> file_;
};

}  // namespace

HeadsetAudio::HeadsetAudio(RemoteDevice& device, std::string speakerWav, std::string microphoneWav)
    : device_(device), speaker_(std::move(speakerWav)), microphone_(std::move(microphoneWav)) {
  suite::wave::RegisterBackend("bt", this);
}

HeadsetAudio::~HeadsetAudio() { suite::wave::RegisterBackend("bt", nullptr); }

bool HeadsetAudio::ConnectAudio() {
  up_ = device_.InRange();
  return up_;
}

void HeadsetAudio::DisconnectAudio() { up_ = false; }

bool HeadsetAudio::AudioUp() const {
  // Out of range takes the link down for good; it must be brought up again.
  if (!device_.InRange()) up_ = false;
  return up_;
}

bool HeadsetAudio::Accepts(const suite::wave::DeviceConfig& config, const WAVEFORMATEX& format) {
  const bool known = (config.direction == suite::wave::Direction::out && config.target == "speaker") ||
                     (config.direction == suite::wave::Direction::in && config.target == "mic");
  return known && format.nSamplesPerSec == 8000 && format.nChannels == 1 && format.wBitsPerSample == 16;
}

std::unique_ptr<suite::wave::Stream> HeadsetAudio::Open(const suite::wave::DeviceConfig& config,
                                                        const WAVEFORMATEX& format, MMRESULT& error) {
  if (!AudioUp()) {
    error = MMSYSERR_NOTENABLED;  // no link to carry the audio
    return nullptr;
  }
  suite::wave::DeviceConfig file = config;
  file.target = config.direction == suite::wave::Direction::out ? speaker_ : microphone_;
  auto stream = suite::wave::OpenWavFile(file, format, error);
  if (!stream) return nullptr;
  return std::make_unique<LinkedStream>(*this, std::move(stream));
}

}  // namespace btworld
