// waveIn and waveOut: device counts, capabilities, opening (the mapper
// picks the Sound Mapper's preferred device) and the calls on an open
// device.
#include <cstring>

#include "wave_device.h"
#include "winreg.h"

namespace suite::wave {
namespace {

const char kSoundMapper[] = "Software\\Microsoft\\Multimedia\\Sound Mapper";

// The Sound Mapper's preferred device name ("Record" or "Playback") and
// whether only that one may be used.
std::string Preferred(const char* value, bool& only) {
  only = false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSoundMapper, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char name[MAXPNAMELEN] = {};
  DWORD size = sizeof(name) - 1, type = 0, flag = 0, flagSize = sizeof(flag);
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(name), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    name[0] = 0;
  if (RegQueryValueExA(key, "PreferredOnly", nullptr, &type, reinterpret_cast<BYTE*>(&flag), &flagSize) ==
          ERROR_SUCCESS &&
      type == REG_DWORD)
    only = flag != 0;
  RegCloseKey(key);
  return std::string(name, strnlen(name, sizeof(name)));
}

// The device WAVE_MAPPER stands for: the preferred one when it takes the
// format, else (unless only the preferred one may be used) the first that
// does.  Returns the id, or -1 with `error` set.
int MapDevice(Direction direction, const WAVEFORMATEX& format, MMRESULT& error) {
  const auto& devices = Devices(direction);
  if (devices.empty()) {
    error = MMSYSERR_NODRIVER;
    return -1;
  }
  bool only = false;
  const std::string preferred = Preferred(direction == Direction::in ? "Record" : "Playback", only);
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].name == preferred && Accepts(devices[i], format)) return static_cast<int>(i);
  if (!only || preferred.empty())
    for (size_t i = 0; i < devices.size(); ++i)
      if (Accepts(devices[i], format)) return static_cast<int>(i);
  error = WAVERR_BADFORMAT;
  return -1;
}

MMRESULT OpenDevice(Direction direction, void** handle, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  if (!format) return MMSYSERR_INVALPARAM;
  const DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_WINDOW && type != CALLBACK_THREAD && type != CALLBACK_FUNCTION &&
      type != CALLBACK_EVENT)
    return MMSYSERR_INVALFLAG;
  const auto& devices = Devices(direction);
  MMRESULT error = MMSYSERR_NOERROR;
  if (id == WAVE_MAPPER) {
    const int mapped = MapDevice(direction, *format, error);
    if (mapped < 0) return error;
    id = static_cast<UINT>(mapped);
  }
  if (id >= devices.size()) return MMSYSERR_BADDEVICEID;
  if (flags & WAVE_FORMAT_QUERY) return Accepts(devices[id], *format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
  if (!handle) return MMSYSERR_INVALPARAM;
  WaveDevice* device = WaveDevice::Open(direction, id, devices[id], *format, callback, instance, flags, error);
  *handle = device;
  return error;
}

template <class Caps>
MMRESULT GetCaps(Direction direction, UINT_PTR id, Caps* caps, UINT size) {
  const auto& devices = Devices(direction);
  if (id >= devices.size()) return MMSYSERR_BADDEVICEID;
  if (!caps) return MMSYSERR_INVALPARAM;
  Caps full{};
  full.wMid = 0xFF;  // MM_UNMAPPED
  full.wPid = static_cast<WORD>(id + 1);
  full.vDriverVersion = 0x0100;
  std::strncpy(full.szPname, devices[id].name.c_str(), MAXPNAMELEN - 1);
  full.dwFormats = FormatBits(devices[id]);
  full.wChannels = static_cast<WORD>(devices[id].channels ? devices[id].channels : 2);
  std::memcpy(caps, &full, std::min<size_t>(size, sizeof(Caps)));
  return MMSYSERR_NOERROR;
}

WaveDevice* In(HWAVEIN handle) { return WaveDevice::From(handle, Direction::in); }
WaveDevice* Out(HWAVEOUT handle) { return WaveDevice::From(handle, Direction::out); }

}  // namespace

OutputStats GetOutputStats(unsigned deviceId) { return WaveDevice::StatsOf(deviceId); }

}  // namespace suite::wave

using suite::wave::Direction;
using suite::wave::In;
using suite::wave::Out;

extern "C" {

UINT WINAPI waveInGetNumDevs(void) { return static_cast<UINT>(suite::wave::Devices(Direction::in).size()); }
UINT WINAPI waveOutGetNumDevs(void) { return static_cast<UINT>(suite::wave::Devices(Direction::out).size()); }

MMRESULT WINAPI waveInGetDevCapsA(UINT_PTR id, LPWAVEINCAPSA caps, UINT size) {
  return suite::wave::GetCaps(Direction::in, id, caps, size);
}
MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR id, LPWAVEOUTCAPSA caps, UINT size) {
  return suite::wave::GetCaps(Direction::out, id, caps, size);
}

MMRESULT WINAPI waveInOpen(LPHWAVEIN device, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                           DWORD flags) {
  return suite::wave::OpenDevice(Direction::in, reinterpret_cast<void**>(device), id, format, callback, instance,
                                 flags);
}
MMRESULT WINAPI waveOutOpen(LPHWAVEOUT device, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback,
                            DWORD_PTR instance, DWORD flags) {
  return suite::wave::OpenDevice(Direction::out, reinterpret_cast<void**>(device), id, format, callback, instance,
                                 flags);
}

#define ON(device, call) \
  if (auto* d = (device)) return d->call; \
  return MMSYSERR_INVALHANDLE

MMRESULT WINAPI waveInClose(HWAVEIN device) { ON(In(device), Close()); }
MMRESULT WINAPI waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
  ON(In(device), Prepare(header, size));
}
MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
  ON(In(device), Unprepare(header, size));
}
MMRESULT WINAPI waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size) { ON(In(device), Queue(header, size)); }
MMRESULT WINAPI waveInStart(HWAVEIN device) { ON(In(device), Start()); }
MMRESULT WINAPI waveInStop(HWAVEIN device) { ON(In(device), Stop()); }
MMRESULT WINAPI waveInReset(HWAVEIN device) { ON(In(device), Reset()); }

MMRESULT WINAPI waveOutClose(HWAVEOUT device) { ON(Out(device), Close()); }
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  ON(Out(device), Prepare(header, size));
}
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  ON(Out(device), Unprepare(header, size));
}
MMRESULT WINAPI waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) { ON(Out(device), Queue(header, size)); }
MMRESULT WINAPI waveOutPause(HWAVEOUT device) { ON(Out(device), Stop()); }
MMRESULT WINAPI waveOutRestart(HWAVEOUT device) { ON(Out(device), Start()); }
MMRESULT WINAPI waveOutReset(HWAVEOUT device) { ON(Out(device), Reset()); }

#undef ON

}  // extern "C"
