// Cantrel, the audio helper library: finds the "Bluetooth Audio" wave
// devices, reads and sets the preferred recording and playback devices,
// raises the multimedia timer resolution and runs record-to-playback
// bridges.  Every function reports failure by its result only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windows.h"

// Filled by the device information calls.
struct WAVE_DEVICE_INFO {
  int32_t kind;   // 0 wave-in, 1 wave-out
  int32_t index;  // -1 when not found
  char name[32];  // NUL-terminated
};
static_assert(sizeof(WAVE_DEVICE_INFO) == 40 && offsetof(WAVE_DEVICE_INFO, name) == 8);

// The library's own exports; everything else stays inside it.
#define CANTREL_API __attribute__((visibility("default")))

extern "C" {

CANTREL_API int EnableMultimediaTimer(void);
CANTREL_API int DisableMultimediaTimer(void);
CANTREL_API int IsMultimediaTimerEnabled(void);

CANTREL_API int IsBtAudioDevicePresent(void);
CANTREL_API int IsBtAudioInputDevicePresent(void);
CANTREL_API int IsBtAudioOutputDevicePresent(void);
CANTREL_API int FindBtAudioInputDevice(UINT* index);
CANTREL_API int FindBtAudioOutputDevice(UINT* index);

CANTREL_API int GetPreferredDeviceFlag(DWORD* flag);
CANTREL_API int SetPreferredDeviceFlag(int flag);

CANTREL_API int GetNumberWaveInDevices(void);
CANTREL_API int GetNumberWaveOutDevices(void);
CANTREL_API int GetWaveInDeviceInfo(UINT index, WAVE_DEVICE_INFO* info);
CANTREL_API int GetWaveOutDeviceInfo(UINT index, WAVE_DEVICE_INFO* info);
CANTREL_API int GetPreferredWaveInDevice(WAVE_DEVICE_INFO* info);
CANTREL_API int GetPreferredWaveOutDevice(WAVE_DEVICE_INFO* info);
CANTREL_API int SetPreferredWaveInDevice(UINT index);
CANTREL_API int SetPreferredWaveOutDevice(UINT index);

CANTREL_API int OpenConnection(UINT waveIn, UINT waveOut);
CANTREL_API int CloseConnection(void);
CANTREL_API int OpenMicrophoneConnection(UINT waveIn);
CANTREL_API int CloseMicrophoneConnection(void);
CANTREL_API int OpenSpeakerConnection(UINT waveOut);
CANTREL_API int CloseSpeakerConnection(void);

}  // extern "C"
