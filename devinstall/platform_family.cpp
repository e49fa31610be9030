// IsNT: read once, when the library loads.
#include "platform_family.h"

namespace marquell {
namespace {

BYTE ReportsNT() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

BYTE IsNT = ReportsNT();

}  // namespace marquell
