// The setup API: device information sets, snapshots of the device tree.
#include <cstring>
#include <memory>

#include "device_nodes.h"
#include "kernel.h"
#include "setupapi.h"

namespace suite::devices {
namespace {

struct InfoSet {
  std::vector<Device> devices;
};

InfoSet* SetOf(HDEVINFO set) { return set && set != INVALID_HANDLE_VALUE ? static_cast<InfoSet*>(set) : nullptr; }

// The device a SP_DEVINFO_DATA of this set names.
const Device* DeviceOf(HDEVINFO set, PSP_DEVINFO_DATA data) {
  InfoSet* s = SetOf(set);
  if (!s || !data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (const auto& d : s->devices)
    if (NodeOf(d.instanceId) == data->DevInst) return &d;
  SetLastError(ERROR_NO_SUCH_DEVINST);
  return nullptr;
}

}  // namespace
}  // namespace suite::devices

using namespace suite::devices;

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND, DWORD flags) {
  if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_unique<InfoSet>();
  const std::string prefix = enumerator ? std::string(enumerator) + "\\" : "";
  for (auto& d : List()) {
    if (!(flags & DIGCF_ALLCLASSES) && !(d.classGuid == *classGuid)) continue;
    if ((flags & DIGCF_PRESENT) && !d.present) continue;
    if (!prefix.empty() && strncasecmp(d.instanceId.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
    set->devices.push_back(std::move(d));
  }
  return set.release();
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
  InfoSet* s = SetOf(set);
  if (!s || !data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= s->devices.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  const Device& d = s->devices[index];
  data->ClassGuid = d.classGuid;
  data->DevInst = NodeOf(d.instanceId);
  data->Reserved = 0;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA data, PSTR id, DWORD size, PDWORD required) {
  const Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  const DWORD needed = static_cast<DWORD>(d->instanceId.size() + 1);
  if (required) *required = needed;
  if (!id || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(id, d->instanceId.c_str(), needed);
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, PDWORD type,
                                              PBYTE buffer, DWORD size, PDWORD required) {
  const Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  DWORD t = 0;
  std::vector<BYTE> bytes;
  if (!PropertyOf(*d, property, &t, &bytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (type) *type = t;
  if (required) *required = static_cast<DWORD>(bytes.size());
  if (!buffer || size < bytes.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  return TRUE;
}

HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD, DWORD, DWORD keyType, REGSAM access) {
  const Device* d = DeviceOf(set, data);
  if (!d) return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  HKEY key = nullptr;
  const LONG rc = keyType == DIREG_DRV ? OpenDriverKey(*d, access, false, &key)
                                        : OpenHardwareKey(d->instanceId, access, false, &key);
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  return key;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  InfoSet* s = SetOf(set);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete s;
  return TRUE;
}

}  // extern "C"
