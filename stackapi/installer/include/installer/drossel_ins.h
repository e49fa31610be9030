// The NT-family installer library "drossel_ins.dll": C exports that create
// and remove the stack's device nodes, services and class keys.  Every
// export returns nonzero for success.  The context arguments are the
// caller's setup context, passed through untouched.
#pragma once

#include <windows.h>

// Room for one answer text of DROSSEL_InstallPort / DROSSEL_InstallPorts.
#define DROSSEL_TEXT_SIZE 260

extern "C" {
// Installs one serial port of hardware ID `hardwareId`; `text` (260 bytes)
// gets its name, "COM%d".
typedef int (*DROSSEL_InstallPortFn)(void* context, const char* hardwareId, char* text);
// Installs `count` ports; `texts` (count x 260 bytes) gets their names,
// one NUL-terminated "COM%d" after another.
typedef int (*DROSSEL_InstallPortsFn)(void* context, void* context2, int count, char* texts);
// Removes every serial port with this device description.
typedef int (*DROSSEL_RemovePortFn)(const char* description);
// Installs a modem called `modemName` on the port named `portName` ("COM%d").
typedef int (*DROSSEL_InstallModemFn)(void* context, const char* modemName, const char* portName);
// Installs one of the stack's named devices ("Nemora", "Pellow").
typedef int (*DROSSEL_InstallDeviceFn)(void* context, const char* deviceName);
// Removes every device whose description or service is `name`, and the
// services nothing uses any more.
typedef int (*DROSSEL_RemoveDeviceFn)(const char* name);
// Registers a kernel driver service; `startType` as the service manager's.
typedef int (*DROSSEL_InstallServiceDriverFn)(void* reserved, const char* service, const char* displayName,
                                              void* context, int startType);
typedef int (*DROSSEL_RemoveServiceDriverFn)(const char* service);
// Copies a driver's INF file into the system's INF folder (oem%d.inf).
typedef int (*DROSSEL_CopyOEMInfFileFn)(const char* infPath, const char* mediaPath, DWORD flags);
}
