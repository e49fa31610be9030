// The configured wave devices: parsing the list, and handing each device
// to its backend.
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "wave_backend.h"
#include "wave_device.h"
#include "suite/wave.h"

namespace suite::wave {
namespace {

struct DeviceLists {
  bool loaded = false;
  std::vector<DeviceConfig> in, out;
};

DeviceLists& Lists() {
  static DeviceLists lists;
  return lists;
}

std::mutex& ListLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, Backend*>& Registered() {
  static std::map<std::string, Backend*> backends;
  return backends;
}

Backend* Find(const std::string& name) {
  std::lock_guard guard(ListLock());
  const auto it = Registered().find(name);
  return it == Registered().end() ? nullptr : it->second;
}


bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// "wav,speed=1.01,rate=8000" into the config.
bool ParseBackend(const std::string& field, DeviceConfig& config, std::string* error) {
  std::stringstream parts(field);
  std::string part;
  std::getline(parts, config.backend, ',');
  if (config.backend != "wav" && config.backend != "alsa" && !Registered().count(config.backend))
    return Fail(error, "unknown backend \"" + config.backend + "\"");
  while (std::getline(parts, part, ',')) {
    const auto eq = part.find('=');
    if (eq == std::string::npos) return Fail(error, "option without a value: " + part);
    const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != 0 || !(number > 0) || number > 1e6) return Fail(error, "bad value for " + key);
    if (key == "speed" && number >= 0.5 && number <= 2) {
      config.speed = number;
    } else if (key == "rate" && number == static_cast<unsigned>(number)) {
      config.rate = static_cast<unsigned>(number);
    } else if (key == "channels" && (number == 1 || number == 2)) {
      config.channels = static_cast<unsigned>(number);
    } else {
      return Fail(error, "bad option " + part);
    }
  }
  return true;
}

bool Parse(const std::string& list, DeviceLists& into, std::string* error) {
  std::stringstream entries(list);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    if (entry.find_first_not_of(" \t\n") == std::string::npos) continue;
    const auto a = entry.find(':');
    const auto b = a == std::string::npos ? a : entry.find(':', a + 1);
    const auto c = b == std::string::npos ? b : entry.find(':', b + 1);
    if (c == std::string::npos) return Fail(error, "expected direction:backend:name:target in \"" + entry + "\"");
    DeviceConfig config;
    const std::string direction = entry.substr(0, a);
    if (direction == "in") {
      config.direction = Direction::in;
    } else if (direction == "out") {
      config.direction = Direction::out;
    } else {
      return Fail(error, "direction must be in or out: \"" + entry + "\"");
    }
    if (!ParseBackend(entry.substr(a + 1, b - a - 1), config, error)) return false;
    config.name = entry.substr(b + 1, c - b - 1);
    config.target = entry.substr(c + 1);
    if (config.name.empty() || config.name.size() >= MAXPNAMELEN) return Fail(error, "device name must be 1 to 31 bytes");
    if (config.target.empty()) return Fail(error, "device without a file or PCM: " + config.name);
    (config.direction == Direction::in ? into.in : into.out).push_back(config);
  }
  return true;
}

}  // namespace

bool Configure(const std::string& list, std::string* error) {
  if (OpenDeviceCount() != 0) return Fail(error, "a wave device is open");
  std::lock_guard guard(ListLock());
  DeviceLists fresh;
  const bool ok = Parse(list, fresh, error);
  if (!ok) fresh = {};
  fresh.loaded = true;
  Lists() = std::move(fresh);
  return ok;
}

const std::vector<DeviceConfig>& Devices(Direction direction) {
  std::lock_guard guard(ListLock());
  DeviceLists& lists = Lists();
  if (!lists.loaded) {
    lists.loaded = true;
    if (const char* env = std::getenv("SUITE_WAVE_DEVICES"); env && !Parse(env, lists, nullptr)) lists = {true, {}, {}};
  }
  return direction == Direction::in ? lists.in : lists.out;
}

bool IsPlainPcm(const WAVEFORMATEX& f, const DeviceConfig& config) {
  if (f.wFormatTag != WAVE_FORMAT_PCM || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)) return false;
  if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec < 8000 || f.nSamplesPerSec > 48000) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 || f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign)
    return false;
  if (config.rate && f.nSamplesPerSec != config.rate) return false;
  return !config.channels || f.nChannels == config.channels;
}

void RegisterBackend(const std::string& name, Backend* backend) {
  std::lock_guard guard(ListLock());
  if (backend) {
    Registered()[name] = backend;
  } else {
    Registered().erase(name);
  }
}

bool Accepts(const DeviceConfig& config, const WAVEFORMATEX& format) {
  if (!IsPlainPcm(format, config)) return false;
  if (config.backend == "wav") return WavAccepts(config, format);
  if (config.backend == "alsa") return AlsaAccepts(config, format);
  Backend* backend = Find(config.backend);
  return backend && backend->Accepts(config, format);
}

DWORD FormatBits(const DeviceConfig& config) {
  DWORD bits = 0;
  const unsigned rates[] = {11025, 22050, 44100};
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned k = 0; k < 4; ++k) {
      const WORD channels = (k & 1) ? 2 : 1, sampleBits = (k & 2) ? 16 : 8;
      const WORD align = channels * sampleBits / 8;
      const WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rates[r], rates[r] * align, align, sampleBits, 0};
      if (Accepts(config, f)) bits |= 1u << (r * 4 + k);
    }
  return bits;
}

std::unique_ptr<Stream> OpenStream(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error) {
  if (!Accepts(config, format)) {
    error = WAVERR_BADFORMAT;
    return nullptr;
  }
  if (config.backend == "wav") return OpenWav(config, format, error);
  if (config.backend == "alsa") return OpenAlsa(config, format, error);
  Backend* backend = Find(config.backend);
  if (!backend) {
    error = MMSYSERR_NODRIVER;
    return nullptr;
  }
  return backend->Open(config, format, error);
}

std::unique_ptr<Stream> OpenWavFile(const DeviceConfig& config, const WAVEFORMATEX& format, MMRESULT& error) {
  DeviceConfig wav = config;
  wav.backend = "wav";
  if (!IsPlainPcm(format, wav) || !WavAccepts(wav, format)) {
    error = WAVERR_BADFORMAT;
    return nullptr;
  }
  return OpenWav(wav, format, error);
}

}  // namespace suite::wave
