// The audio of a scripted headset in the virtual world: its speaker and
// microphone are WAV files, and they are wave devices of the programs
// ("bt" entries of the device list, named "Bluetooth Audio") while the
// headset's audio link is up.  The link carries what a SCO link does:
// 8 kHz 16-bit mono only.
//
//   HeadsetAudio headset(world.AddDevice(radio), "speaker.wav", "mic.wav");
//   suite::wave::Configure("out:bt:Bluetooth Audio:speaker;in:bt:Bluetooth Audio:mic");
//   headset.ConnectAudio();
#pragma once

#include <atomic>
#include <string>

#include "suite/wave_backend.h"
#include "world.h"

namespace btworld {

class HeadsetAudio final : public suite::wave::Backend {
 public:
  // Registers the "bt" backend; one headset at a time.
  HeadsetAudio(RemoteDevice& device, std::string speakerWav, std::string microphoneWav);
  ~HeadsetAudio() override;
  HeadsetAudio(const HeadsetAudio&) = delete;
  HeadsetAudio& operator=(const HeadsetAudio&) = delete;

  // Brings the audio link up (false when the headset is out of range) or
  // down; it also drops when the headset goes out of range.
  bool ConnectAudio();
  void DisconnectAudio();
  bool AudioUp() const;

  // Backend: target "speaker" is the headset's speaker (a wave-out
  // device), "mic" its microphone (a wave-in device).
  bool Accepts(const suite::wave::DeviceConfig& config, const WAVEFORMATEX& format) override;
  std::unique_ptr<suite::wave::Stream> Open(const suite::wave::DeviceConfig& config, const WAVEFORMATEX& format,
                                            MMRESULT& error) override;

 private:
  RemoteDevice& device_;
  std::string speaker_, microphone_;
  mutable std::atomic<bool> up_{false};
};

}  // namespace btworld
