// "drossel_ins.dll": the NT-family installer library's exports over the
// installers' device work.
#include <cstdio>
#include <cstring>

#include "installer/drossel_ins.h"
#include "installer_emu/device_work.h"

namespace {

bool Answer(char* text, size_t room, int com) {
  return std::snprintf(text, room, "COM%d", com) < static_cast<int>(room);
}

}  // namespace

using namespace installer_emu;

extern "C" {

__attribute__((visibility("default"))) int DROSSEL_InstallPort(void* context, const char* hardwareId, char* text) {
  if (!hardwareId || !text) return 0;
  auto port = InstallPort(hardwareId);
  return port && Answer(text, DROSSEL_TEXT_SIZE, port->com);
}

__attribute__((visibility("default"))) int DROSSEL_InstallPorts(void* context, void* context2, int count,
                                                                char* texts) {
  if (count <= 0 || !texts) return 0;
  // The names follow one another, each ending with its NUL.
  const size_t room = static_cast<size_t>(count) * DROSSEL_TEXT_SIZE;
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    auto port = InstallPort("BLUETOOTH_BUS\\BLUETOOTHPORT");
    if (!port || !Answer(texts + used, room - used, port->com)) return 0;
    used += std::strlen(texts + used) + 1;
  }
  return 1;
}

__attribute__((visibility("default"))) int DROSSEL_RemovePort(const char* description) {
  return description && RemovePortsByDescription(description) > 0;
}

__attribute__((visibility("default"))) int DROSSEL_InstallModem(void* context, const char* modemName,
                                                                const char* portName) {
  if (!modemName || !portName) return 0;
  const int com = ParseComName(portName);
  return com != 0 && InstallModem(modemName, com, false) == 0;
}

__attribute__((visibility("default"))) int DROSSEL_InstallDevice(void* context, const char* deviceName) {
  return deviceName && InstallNamedDevice(deviceName);
}

__attribute__((visibility("default"))) int DROSSEL_RemoveDevice(const char* name) {
  return name && RemoveDevice(name) > 0;
}

__attribute__((visibility("default"))) int DROSSEL_InstallServiceDriver(void* reserved, const char* service,
                                                                        const char* displayName, void* context,
                                                                        int startType) {
  return service && displayName && InstallServiceDriver(service, displayName, startType);
}

__attribute__((visibility("default"))) int DROSSEL_RemoveServiceDriver(const char* service) {
  return service && RemoveServiceDriver(service);
}

__attribute__((visibility("default"))) int DROSSEL_CopyOEMInfFile(const char* infPath, const char* mediaPath,
                                                                  DWORD flags) {
  return infPath && CopyOemInf(infPath);
}

}  // extern "C"
