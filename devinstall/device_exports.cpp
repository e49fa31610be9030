// The exports for modems, the LAN access driver, the kernel stack service,
// the audio device, removal by name and INF files.
#include <string>

#include "Marquell.h"
#include "installer/drossel_ins.h"
#include "installer/wemble.h"
#include "installer_library.h"
#include "platform_family.h"
#include "wemble_command.h"

#define MARQUELL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace marquell;

MARQUELL_EXPORT int MARQUELL_InstallModem(void* context, const char* modemName, int comNumber) {
  if (!modemName || comNumber == 0) return MARQUELL_INVALID_ARGUMENT;
  const std::string port = "COM" + std::to_string(comNumber);
  if (IsNT) return CallInstaller<DROSSEL_InstallModemFn>("DROSSEL_InstallModem", context, modemName, port.c_str());
  DeleteResult(WEMBLE_MODEM_RESULT);
  DeleteResult(WEMBLE_ADDITIONAL_MODEM_RESULT);
  const std::string command = "RunInstallModem " + std::string(modemName) + " " + port;
  if (RunWembleCommand(command.c_str()) != MARQUELL_OK) return MARQUELL_FAILED;
  const int result = ReadResult(WEMBLE_MODEM_RESULT);
  Sleep(kModemSettleMs);
  return result != 0 ? result : MARQUELL_OK;
}

MARQUELL_EXPORT int MARQUELL_RemoveModem(const char* modemName, int comNumber) {
  if (!modemName) return MARQUELL_INVALID_ARGUMENT;
  if (IsNT) return MARQUELL_RemoveDevice(modemName);
  const std::string command = "RunRemoveModem " + std::string(modemName) + " COM" + std::to_string(comNumber);
  const int rc = RunWembleCommand(command.c_str());
  Sleep(kModemSettleMs);
  return rc;
}

MARQUELL_EXPORT int MARQUELL_InstallNDIS(void* context) {
  if (!IsNT) return RunWembleCommand("RunNetInstall");
  if (!context) return MARQUELL_INVALID_ARGUMENT;
  return CallInstaller<DROSSEL_InstallDeviceFn>("DROSSEL_InstallDevice", context, kLanDevice);
}

MARQUELL_EXPORT int MARQUELL_RemoveNDIS(void) {
  return IsNT ? MARQUELL_RemoveDevice(kLanDevice) : RunWembleCommand("RunNetRemove");
}

MARQUELL_EXPORT int MARQUELL_InstallKernel(void* context) {
  if (!IsNT) return MARQUELL_OK;
  if (!context) return MARQUELL_INVALID_ARGUMENT;
  return CallInstaller<DROSSEL_InstallServiceDriverFn>("DROSSEL_InstallServiceDriver", static_cast<void*>(nullptr),
                                                       kKernelService, kKernelDisplayName, context, 1);
}

MARQUELL_EXPORT int MARQUELL_RemoveKernel(void) {
  if (!IsNT) return MARQUELL_OK;
  return CallInstaller<DROSSEL_RemoveServiceDriverFn>("DROSSEL_RemoveServiceDriver", kKernelService);
}

MARQUELL_EXPORT int MARQUELL_InstallAudio(void* context) {
  if (IsNT) {
    if (!context) return MARQUELL_INVALID_ARGUMENT;
    return CallInstaller<DROSSEL_InstallDeviceFn>("DROSSEL_InstallDevice", context, kAudioDevice);
  }
  DeleteResult(WEMBLE_AUDIO_RESULT);
  const int rc = RunWembleCommand("RunAudioInstall");
  // Read for the record; the installer's verdict does not change ours.
  ReadResult(WEMBLE_AUDIO_RESULT);
  return rc;
}

MARQUELL_EXPORT int MARQUELL_RemoveAudio(void) {
  return IsNT ? MARQUELL_RemoveDevice(kAudioDevice) : RunWembleCommand("RunAudioRemove");
}

MARQUELL_EXPORT int MARQUELL_RemoveDevice(const char* deviceName) {
  if (!deviceName) return MARQUELL_INVALID_ARGUMENT;
  if (IsNT) return CallInstaller<DROSSEL_RemoveDeviceFn>("DROSSEL_RemoveDevice", deviceName);
  return RunWembleCommand(("RunRemoveDevice " + std::string(deviceName)).c_str());
}

MARQUELL_EXPORT int MARQUELL_CopyOemInfFile(const char* infPath, const char* mediaPath, uint32_t flags) {
  if (!IsNT) return MARQUELL_FAILED;
  return CallInstaller<DROSSEL_CopyOEMInfFileFn>("DROSSEL_CopyOEMInfFile", infPath, mediaPath, static_cast<DWORD>(flags));
}
