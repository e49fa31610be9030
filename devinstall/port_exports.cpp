// The serial port exports: one port, several ports, and their removal.
#include <cstdio>
#include <string>
#include <vector>

#include "Marquell.h"
#include "com_text.h"
#include "free_port_table.h"
#include "installer/drossel_ins.h"
#include "installer/wemble.h"
#include "installer_library.h"
#include "platform_family.h"
#include "wemble_command.h"

#define MARQUELL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace marquell;

MARQUELL_EXPORT int MARQUELL_InstallPort(void* context, int* comNumber, int* hwPortNumber) {
  if (!comNumber) return MARQUELL_INVALID_ARGUMENT;
  if (IsNT) {
    if (!context) return MARQUELL_INVALID_ARGUMENT;
    *comNumber = 0;
    InstallerLibrary library;
    auto install = library.Get<DROSSEL_InstallPortFn>("DROSSEL_InstallPort");
    if (!install) return MARQUELL_FAILED;
    char text[DROSSEL_TEXT_SIZE] = {};
    if (!install(context, kBluetoothPortId, text)) return MARQUELL_FAILED;
    const int com = FindComNumber(text, sizeof text);
    if (com == 0) return MARQUELL_FAILED;
    *comNumber = com;
    return MARQUELL_OK;
  }
  if (!hwPortNumber) return MARQUELL_INVALID_ARGUMENT;
  DeleteResult(WEMBLE_HW_PORT_NUMBER);
  const std::string command = "RunInstallPort COM" + std::to_string(*comNumber);
  if (RunWembleCommand(command.c_str()) != MARQUELL_OK) return MARQUELL_FAILED;
  const int hwPort = ReadResult(WEMBLE_HW_PORT_NUMBER);
  Sleep(kPortSettleMs);
  if (hwPort < 0) return MARQUELL_FAILED;
  *hwPortNumber = hwPort;
  return MARQUELL_OK;
}

MARQUELL_EXPORT int MARQUELL_InstallPorts(void* context, void* context2, int count, int firstComNumber,
                                          int* comNumbers, int* hwPortNumbers) {
  if (count <= 0 || !comNumbers) return MARQUELL_INVALID_ARGUMENT;
  if (IsNT && (!context || !context2)) return MARQUELL_INVALID_ARGUMENT;
  if (!IsNT && !hwPortNumbers) return MARQUELL_INVALID_ARGUMENT;
  // One answer text of 260 bytes a port: beyond a sane count the buffer
  // would not fit in memory anyway.
  if (count > 4096) return MARQUELL_INVALID_ARGUMENT;
  std::fill_n(comNumbers, count, 0);
  if (hwPortNumbers) std::fill_n(hwPortNumbers, count, 0);

  if (IsNT) {
    InstallerLibrary library;
    auto install = library.Get<DROSSEL_InstallPortsFn>("DROSSEL_InstallPorts");
    if (!install) return MARQUELL_FAILED;
    std::vector<char> texts(static_cast<size_t>(count) * DROSSEL_TEXT_SIZE, '\0');
    if (!install(context, context2, count, texts.data())) return MARQUELL_FAILED;
    size_t at = 0;
    int found = 0;
    while (found < count && at < texts.size()) {
      size_t consumed = 0;
      const int com = FindComNumber(texts.data() + at, texts.size() - at, &consumed);
      if (com == 0) break;
      comNumbers[found++] = com;
      at += consumed;
    }
    return found == count ? MARQUELL_OK : MARQUELL_FAILED;
  }

  FreePortTable table;
  table.Build();
  int next = firstComNumber;
  for (int i = 0; i < count; ++i) {
    const int com = table.LowestFree(next);
    comNumbers[i] = com;
    if (MARQUELL_InstallPort(nullptr, &comNumbers[i], &hwPortNumbers[i]) != MARQUELL_OK) return MARQUELL_FAILED;
    Sleep(kPortSettleMs);
    next = com + 1;
  }
  return MARQUELL_OK;
}

MARQUELL_EXPORT int MARQUELL_RemovePort(unsigned reserved, unsigned portNumber) {
  if (IsNT) return CallInstaller<DROSSEL_RemovePortFn>("DROSSEL_RemovePort", kPortDescription);
  char command[48];
  // The letter after the number is part of the command as Wemble has
  // always been sent it.
  std::snprintf(command, sizeof command, "RunRemovePort %ul", portNumber);
  const int rc = RunWembleCommand(command);
  Sleep(kPortSettleMs);
  return rc == MARQUELL_OK ? MARQUELL_OK : MARQUELL_FAILED;
}
