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
