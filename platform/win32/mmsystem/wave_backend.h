// Inside the wave devices: the configured device list and the streams that
// move samples to and from a backend (a WAV file or an ALSA PCM).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mmsystem.h"

namespace suite::wave {

enum class Direction { in, out };

struct DeviceSpec {
  Direction direction = Direction::in;
  std::string backend;  // "wav" or "alsa"
  std::string name;     // at most MAXPNAMELEN - 1 bytes
  std::string target;   // the file or the PCM name
  double speed = 1.0;
  unsigned rate = 0;      // 0: any the backend takes
  unsigned channels = 0;  // 0: any
};

// One open device's connection to its backend.  Calls come from the
// device's own thread (and from Open/Close), never two at once.
class Stream {
 public:
  virtual ~Stream() = default;
  // Wave-in: fills `data` with the next samples (silence when none are left).
  virtual void Read(std::span<uint8_t> data) {}
  // Wave-out: plays `data`; Silence plays `frames` of silence (a gap).
  virtual void Write(std::span<const uint8_t> data) {}
  virtual void Silence(uint64_t frames) {}
  // Ends the stream; false when what was written could not be kept.
  virtual bool Finish() { return true; }
};

// The format check every backend shares: 8- or 16-bit PCM, 1 or 2
// channels, 8 to 48 kHz, consistent block size and byte rate, within the
// spec's own limits.
bool IsPlainPcm(const WAVEFORMATEX& format, const DeviceSpec& spec);

// Backends.  Accepts says whether the device can run `format`; Open starts
// a stream, or returns null with `error` set (WAVERR_BADFORMAT for a format
// the device refused once it looked, MMSYSERR_ERROR otherwise).
bool WavAccepts(const DeviceSpec& spec, const WAVEFORMATEX& format);
std::unique_ptr<Stream> OpenWav(const DeviceSpec& spec, const WAVEFORMATEX& format, MMRESULT& error);

bool AlsaAccepts(const DeviceSpec& spec, const WAVEFORMATEX& format);
std::unique_ptr<Stream> OpenAlsa(const DeviceSpec& spec, const WAVEFORMATEX& format, MMRESULT& error);

// The configured list, read from the environment on first use.
const std::vector<DeviceSpec>& Devices(Direction direction);
bool Accepts(const DeviceSpec& spec, const WAVEFORMATEX& format);
DWORD FormatBits(const DeviceSpec& spec);
std::unique_ptr<Stream> OpenStream(const DeviceSpec& spec, const WAVEFORMATEX& format, MMRESULT& error);

}  // namespace suite::wave
