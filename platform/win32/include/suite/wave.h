// The process's wave devices.  The list comes from $SUITE_WAVE_DEVICES,
// read on first use, or from Configure; entries are separated by ';':
//
//   in:wav:Microphone:/home/me/speech.wav    a WAV file played into the program
//   out:wav:Recorder:/home/me/out.wav        what is played, written to a file
//   in:alsa:Line In:default                  any ALSA PCM name
//   out:alsa:Speakers:plughw:0,0
//
// The backend may carry options after commas: "speed=1.01" runs the
// device's clock 1 % fast, "rate=8000" and "channels=1" restrict what a
// device accepts.  A name is at most 31 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace suite::wave {

// Replaces the device list (no device may be open).  Returns false and
// sets `error` for a malformed list, which leaves no devices.
bool Configure(const std::string& list, std::string* error = nullptr);

// What a wave-out device has seen since it was opened last.
struct OutputStats {
  uint64_t framesPlayed = 0;
  uint64_t underruns = 0;      // times the queue ran dry while playing
  uint64_t silentFrames = 0;   // frames of silence those gaps lasted
  unsigned lastPeak = 0;       // loudest sample of the last buffer, 0..32768
};
OutputStats GetOutputStats(unsigned deviceId);

// The lowest timer period begun and not ended, 0 when none.
unsigned ActiveTimerPeriod();

}  // namespace suite::wave
