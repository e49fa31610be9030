// Wave device backends beyond the built-in WAV files and ALSA PCMs: a
// higher layer (the virtual world's headset) registers one under a name,
// and list entries with that backend name reach it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "mmsystem.h"

namespace suite::wave {

enum class Direction { in, out };

struct DeviceConfig {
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
  // False once the device has gone (a headset out of reach): the device
  // then hands every queued buffer back and takes no more.
  virtual bool Alive() const { return true; }
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Whether the device can run `format` (already known to be plain PCM).
  virtual bool Accepts(const DeviceConfig& config, const WAVEFORMATEX& format) = 0;
  // A stream, or null with `error` set.
  virtual std::unique_ptr<Stream> Open(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error) = 0;
};

// Registers `backend` under `name` (not "wav" or "alsa"); null removes it.
// The backend must outlive its devices.
void RegisterBackend(const std::string& name, Backend* backend);

// The built-in WAV-file stream for `config` (its backend field is ignored),
// for backends that keep their audio in files.
std::unique_ptr<Stream> OpenWavFile(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error);

}  // namespace suite::wave
