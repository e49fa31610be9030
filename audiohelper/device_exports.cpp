// The device table exports: counts, names and the search for the
// "Bluetooth Audio" devices.
#include <cstring>

#include "Cantrel.h"
#include "cantrel_state.h"

namespace {

template <class Caps>
int Find(const std::vector<Caps>& devices, UINT* index) {
  cantrel::AttachThread();
  for (size_t i = 0; i < devices.size(); ++i)
    if (std::strncmp(devices[i].szPname, cantrel::kBtAudioName, MAXPNAMELEN) == 0) {
      if (index) *index = static_cast<UINT>(i);
      return 1;
    }
  return 0;
}

template <class Caps>
int Info(const std::vector<Caps>& devices, int kind, UINT index, WAVE_DEVICE_INFO* info) {
  cantrel::AttachThread();
  if (index >= devices.size() || !info) return 0;
  info->kind = kind;
  info->index = static_cast<int32_t>(index);
  std::memcpy(info->name, devices[index].szPname, MAXPNAMELEN);
  info->name[MAXPNAMELEN - 1] = 0;
  return 1;
}

}  // namespace

extern "C" {

int FindBtAudioInputDevice(UINT* index) { return Find(cantrel::Tables().waveIn, index); }
int FindBtAudioOutputDevice(UINT* index) { return Find(cantrel::Tables().waveOut, index); }
int IsBtAudioInputDevicePresent(void) {
  UINT index = 0;
  return FindBtAudioInputDevice(&index) ? 1 : 0;
}
int IsBtAudioOutputDevicePresent(void) {
  UINT index = 0;
  return FindBtAudioOutputDevice(&index) ? 1 : 0;
}
int IsBtAudioDevicePresent(void) { return IsBtAudioInputDevicePresent(); }

int GetNumberWaveInDevices(void) {
  cantrel::AttachThread();
  return static_cast<int>(cantrel::Tables().waveIn.size());
}
int GetNumberWaveOutDevices(void) {
  cantrel::AttachThread();
  return static_cast<int>(cantrel::Tables().waveOut.size());
}
int GetWaveInDeviceInfo(UINT index, WAVE_DEVICE_INFO* info) { return Info(cantrel::Tables().waveIn, 0, index, info); }
int GetWaveOutDeviceInfo(UINT index, WAVE_DEVICE_INFO* info) {
  return Info(cantrel::Tables().waveOut, 1, index, info);
}

}  // extern "C"
