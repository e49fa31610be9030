// The device installer library "Marquell.dll": the stack's setup calls it
// to install and remove the stack's virtual serial ports, modems, the LAN
// access driver, the kernel stack service and the audio device, and to
// list the serial ports and modems present.
//
// Results: MARQUELL_OK, MARQUELL_FAILED (also when the installer library
// or one of its exports is missing), MARQUELL_INVALID_ARGUMENT, and
// MARQUELL_MORE_DATA from the listings when the array is too small.
// MARQUELL_InstallModem on Windows 98/ME hands back the modem installer's
// own nonzero result instead (-99 when it reported none).
#pragma once

#include <cstddef>
#include <cstdint>

#define MARQUELL_OK 0
#define MARQUELL_FAILED 1
#define MARQUELL_INVALID_ARGUMENT 2
#define MARQUELL_MORE_DATA 3

#define MARQUELL_TEXT_SIZE 260

#pragma pack(push, 1)
// One serial port or modem of a listing.
struct PortRecord {
  char description[MARQUELL_TEXT_SIZE];  // device description, NUL-terminated
  char hardwareId[MARQUELL_TEXT_SIZE];   // first hardware ID
  int32_t comNumber;                     // n of COMn
};
#pragma pack(pop)
static_assert(sizeof(PortRecord) == 524);
static_assert(offsetof(PortRecord, hardwareId) == 260);
static_assert(offsetof(PortRecord, comNumber) == 520);

extern "C" {
int MARQUELL_InstallPort(void* context, int* comNumber, int* hwPortNumber);
int MARQUELL_InstallPorts(void* context, void* context2, int count, int firstComNumber, int* comNumbers,
                          int* hwPortNumbers);
int MARQUELL_RemovePort(unsigned reserved, unsigned portNumber);
int MARQUELL_InstallModem(void* context, const char* modemName, int comNumber);
int MARQUELL_RemoveModem(const char* modemName, int comNumber);
int MARQUELL_InstallNDIS(void* context);
int MARQUELL_RemoveNDIS(void);
int MARQUELL_InstallKernel(void* context);
int MARQUELL_RemoveKernel(void);
int MARQUELL_InstallAudio(void* context);
int MARQUELL_RemoveAudio(void);
int MARQUELL_RemoveDevice(const char* deviceName);
int MARQUELL_CopyOemInfFile(const char* infPath, const char* mediaPath, uint32_t flags);
int MARQUELL_GetPorts(PortRecord* records, int* count);
int MARQUELL_GetModems(PortRecord* records, int* count);

typedef int (*MARQUELL_GetPortsFn)(PortRecord* records, int* count);
}
