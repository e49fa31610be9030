// Icons by class of device and by service class (see IconSource.h).
#include "IconSource.h"

#include "BtConfigStore.h"

namespace btstore {

using namespace btconfig;

int OsVersionCode(const OSVERSIONINFOA& v) {
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    if (v.dwMajorVersion == 4 && v.dwMinorVersion == 10) return 2;
    if (v.dwMajorVersion == 4 && v.dwMinorVersion == 90) return 3;
    return 1;
  }
  if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (v.dwMajorVersion == 4 && v.dwMinorVersion == 0) return 4;
    if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) return 5;
    if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1) return 6;
  }
  return 0;
}

int OsVersionCode() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0;
  return OsVersionCode(info);
}

int ClassIconId(const DevClass& c, int versionCode) {
  // Each class has an icon in the older set and one in the newer.
  struct Pick {
    int older, newer;
  };
  const int major = c[1] & 0x1F;
  const int minor = c[2] & 0xFC;
  Pick pick{20508, 20558};
  switch (major) {
    case 1:
      if (minor == 0x04) pick = {20504, 20554};
      else if (minor == 0x08) pick = {20509, 20559};
      else if (minor == 0x0C) pick = {20501, 20551};
      else if (minor == 0x10 || minor == 0x14) pick = {20506, 20556};
      break;
    case 2:
      if (minor == 0x04 || minor == 0x08 || minor == 0x0C) pick = {20500, 20550};
      else if (minor == 0x10) pick = {20502, 20552};
      break;
    case 3: pick = {20503, 20553}; break;
    case 4: pick = {20612, 20613}; break;
    case 6:
      if (minor == 0x20) pick = {20606, 20607};
      else if (minor == 0x80) pick = {20600, 20601};
      break;
    default: break;
  }
  return versionCode == 6 ? pick.newer : pick.older;
}

int ServiceIconId(uint32_t uuid, int versionCode) {
  const bool newer = versionCode == 6;
  switch (uuid & 0xFFFF) {
    case kUuidSerialPort: return newer ? 20576 : 20526;
    case kUuidLanAccess: return newer ? 20577 : 20527;
    case kUuidDialUp: return newer ? 20578 : 20528;
    case kUuidIrmcSync: return newer ? 20579 : 20529;
    case kUuidObjectPush: return newer ? 20581 : 20531;
    case kUuidFileTransfer: return newer ? 20582 : 20532;
    case kUuidHeadset: return 20630;
    case kUuidFax: return newer ? 20580 : 20530;
    case kUuidHeadsetGateway: return 20633;
    default: return 20547;
  }
}

CIconSource::CIconSource() : version_(OsVersionCode()) {}

HICON CIconSource::Load(int id) {
  if (!scope_) scope_ = std::make_unique<CResourceScope>();
  if (!scope_->IsLoaded()) return nullptr;
  return LoadIconA(scope_->Instance(), MAKEINTRESOURCEA(id));
}

HICON CIconSource::LoadServiceIcon(uint32_t uuid) { return Load(ServiceIconId(uuid)); }
HICON CIconSource::LoadClassIcon(const DevClass& devClass) { return Load(ClassIconId(devClass)); }

}  // namespace btstore
