// The message table's texts.
#include "MessageTable.h"

namespace {

const char* const kMessages[kMessageCount] = {
    "Success",
    "Pending",
    "DFU is already active.",
    "No such file.",
    "Within 10 seconds device did not get back up after restart.",
    "System Error, IOCTL failed.",
    "Could not allocate internal structure.",
    "Bad File Format.",
    "Could not read the file.",
    "File did not pass DFU validation.",
    "Could not connect to device.",
    "Could not set DFU state.",
    "Device did not go away after reconfigure.",
    "Download start failed.",
    "System Error.",
    ("You are attempting to Flash this device with unsupported firmware.\n"
     "Please download the latest firmware from your device manufacturer and retry."),
    "Not Started",
    "Starting",
    "Reconfiguration",
    "Transfer",
    "Completing",
    "Done",
};

}  // namespace

CString FennicMessage(DWORD index) {
  if (index < kMessageCount) return kMessages[index];
  CString text;
  text.Format("Unknown error %lu.", static_cast<unsigned long>(index));
  return text;
}
