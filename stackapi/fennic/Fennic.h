// The firmware-upgrade engine "Fennic.DLL": what a program loads to put a
// DFU file on the local radio.  Three C entry points:
//
//  - Fennic_Start(path, flags) checks the file and starts the download on
//    a thread of the engine; FENNIC_SUCCESS or FENNIC_PENDING mean it runs,
//    any other value is one of the codes below.  `flags` is 0.
//  - Fennic_GetStatus(&state, &position, &total, &result) is nonzero when
//    the four values are valid (a download was started and not yet cleaned
//    up): the state of the download (FENNIC_STATE_), the bytes sent of the
//    total, and FENNIC_PENDING while it runs, else the code it ended with.
//  - Fennic_Abort() stops a running download (the radio keeps its old
//    firmware) or cleans up a finished one; it returns when the engine's
//    thread has ended.
#pragma once

#include "windows.h"

// Result codes.
#define FENNIC_SUCCESS 0
#define FENNIC_PENDING 1
#define FENNIC_ALREADY_ACTIVE 2
#define FENNIC_NO_SUCH_FILE 3
#define FENNIC_DEVICE_NOT_BACK 4
#define FENNIC_IOCTL_FAILED 5
#define FENNIC_NO_MEMORY 6
#define FENNIC_BAD_FORMAT 7
#define FENNIC_READ_FAILED 8
#define FENNIC_VALIDATION_FAILED 9
#define FENNIC_CONNECT_FAILED 10
#define FENNIC_SET_STATE_FAILED 11
#define FENNIC_DEVICE_STAYED 12
#define FENNIC_DOWNLOAD_FAILED 13
#define FENNIC_SYSTEM_ERROR 14
#define FENNIC_UNSUPPORTED_FIRMWARE 15

// States of a download.
#define FENNIC_STATE_STARTING 0
#define FENNIC_STATE_RECONFIGURATION 1
#define FENNIC_STATE_TRANSFER 2
#define FENNIC_STATE_COMPLETING 3
#define FENNIC_STATE_DONE 4

extern "C" {
typedef int (*FENNIC_START_FN)(const char* path, int flags);
typedef BOOL (*FENNIC_GETSTATUS_FN)(DWORD* state, DWORD* position, DWORD* total, DWORD* result);
typedef void (*FENNIC_ABORT_FN)();

int Fennic_Start(const char* path, int flags);
BOOL Fennic_GetStatus(DWORD* state, DWORD* position, DWORD* total, DWORD* result);
void Fennic_Abort();
}
