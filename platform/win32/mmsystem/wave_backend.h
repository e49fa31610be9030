// Inside the wave devices: the configured device list and the streams that
// move samples to and from a backend (a WAV file or an ALSA PCM).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mmsystem.h"
#include "suite/wave_backend.h"

namespace suite::wave {

// The format check every backend shares: 8- or 16-bit PCM, 1 or 2
// channels, 8 to 48 kHz, consistent block size and byte rate, within the
// config's own limits.
bool IsPlainPcm(const WAVEFORMATEX& format, const DeviceConfig& config);

// Backends.  Accepts says whether the device can run `format`; Open starts
// a stream, or returns null with `error` set (WAVERR_BADFORMAT for a format
// the device refused once it looked, MMSYSERR_ERROR otherwise).
bool WavAccepts(const DeviceConfig& config, const WAVEFORMATEX& format);
std::unique_ptr<Stream> OpenWav(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error);

bool AlsaAccepts(const DeviceConfig& config, const WAVEFORMATEX& format);
std::unique_ptr<Stream> OpenAlsa(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error);

// The configured list, read from the environment on first use.
const std::vector<DeviceConfig>& Devices(Direction direction);
bool Accepts(const DeviceConfig& config, const WAVEFORMATEX& format);
DWORD FormatBits(const DeviceConfig& config);
std::unique_ptr<Stream> OpenStream(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error);

}  // namespace suite::wave
