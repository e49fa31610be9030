// The Sound Mapper settings: the preferred recording and playback devices
// and the preferred-only flag, in the current user's registry.
#include <cstring>
#include <string>

#include "Cantrel.h"
#include "cantrel_state.h"
#include "winreg.h"

namespace {

const char kSoundMapper[] = "Software\\Microsoft\\Multimedia\\Sound Mapper";

// Enumerates the key's values until `name` (case-sensitive) and reads its
// data into `data` (`size` in, the stored size out).  A value whose data
// does not fit is passed over.
bool ReadValue(const char* name, BYTE* data, DWORD& size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSoundMapper, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool found = false;
  for (DWORD index = 0;; ++index) {
    char valueName[257];
    DWORD nameSize = sizeof(valueName), dataSize = size, type = 0;
    const LSTATUS status = RegEnumValueA(key, index, valueName, &nameSize, nullptr, &type, data, &dataSize);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    if (std::strcmp(valueName, name) == 0) {
      size = dataSize;
      found = true;
      break;
    }
  }
  RegCloseKey(key);
  return found;
}

// Writes one value; the result is the registry's code (0 is success).  The
// key is made when missing, as a system without it has no Sound Mapper
// settings yet.
LSTATUS WriteValue(const char* name, DWORD type, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, kSoundMapper, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                   nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, name, 0, type, data, size);
  RegCloseKey(key);
  return status;
}

LSTATUS WriteName(const char* name, const char* device) {
  return WriteValue(name, REG_SZ, reinterpret_cast<const BYTE*>(device), static_cast<DWORD>(std::strlen(device)));
}

template <class Caps>
int GetPreferred(const std::vector<Caps>& devices, int kind, const char* value, WAVE_DEVICE_INFO* info) {
  cantrel::AttachThread();
  if (!info) return 0;
  info->kind = kind;
  info->index = -1;
  if (devices.empty()) return 0;
  char name[32] = {};
  DWORD size = sizeof(name);
  if (!ReadValue(value, reinterpret_cast<BYTE*>(name), size)) return 0;
  name[std::min<DWORD>(size, sizeof(name) - 1)] = 0;
  std::memcpy(info->name, name, sizeof(name));
  for (size_t i = 0; i < devices.size(); ++i)
    if (std::strncmp(devices[i].szPname, name, sizeof(name)) == 0) {
      info->index = static_cast<int32_t>(i);
      return 1;
    }
  return 0;
}

template <class Caps>
int SetPreferred(const std::vector<Caps>& devices, UINT index, const char* user, const char* system) {
  cantrel::AttachThread();
  if (index >= devices.size()) return 0;
  char name[MAXPNAMELEN + 1] = {};
  std::memcpy(name, devices[index].szPname, MAXPNAMELEN);
  WriteName(user, name);
  return static_cast<int>(WriteName(system, name));
}

}  // namespace

extern "C" {

int GetPreferredDeviceFlag(DWORD* flag) {
  cantrel::AttachThread();
  if (!flag) return 0;
  *flag = 0;
  DWORD size = sizeof(DWORD);
  return ReadValue("PreferredOnly", reinterpret_cast<BYTE*>(flag), size) ? 1 : 0;
}

int SetPreferredDeviceFlag(int flag) {
  cantrel::AttachThread();
  const DWORD value = flag ? 1 : 0;
  return static_cast<int>(WriteValue("PreferredOnly", REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
}

int GetPreferredWaveInDevice(WAVE_DEVICE_INFO* info) {
  return GetPreferred(cantrel::Tables().waveIn, 0, "Record", info);
}
int GetPreferredWaveOutDevice(WAVE_DEVICE_INFO* info) {
  return GetPreferred(cantrel::Tables().waveOut, 1, "Playback", info);
}
int SetPreferredWaveInDevice(UINT index) {
  return SetPreferred(cantrel::Tables().waveIn, index, "UserRecord", "Record");
}
int SetPreferredWaveOutDevice(UINT index) {
  return SetPreferred(cantrel::Tables().waveOut, index, "UserPlayback", "Playback");
}

}  // extern "C"
