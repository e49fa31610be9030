// One firmware download to the local radio, run on a thread of its own:
// detach (the radio enters DFU mode and leaves the world), reconfiguration
// (it re-enumerates as a DFU device), the image in blocks of the radio's
// wTransferSize, manifestation, and the wait for the radio to come back
// running the new firmware.  An abort before manifestation sends the radio
// back to its old firmware.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "dfu_suffix.h"
#include "windows.h"

namespace fennic {

// How long the steps take on the suite clock.
constexpr DWORD kReconfigureMs = 500;   // the radio re-enumerates in DFU mode
constexpr DWORD kBlockMs = 20;          // one block written and its status polled
constexpr DWORD kComeBackMs = 10000;    // the radio must be back within this
constexpr DWORD kComeBackPollMs = 100;

struct Status {
  DWORD state = 0;
  DWORD position = 0;
  DWORD total = 0;
  DWORD result = 0;
};

class Download {
 public:
  Download(DfuSuffix suffix, std::vector<uint8_t> image);
  ~Download();  // aborts and waits
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  bool Start();
  Status Current() const;
  bool Running() const;
  // Asks the thread to stop and waits for it.
  void Abort();

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);
  DWORD Run();
  void Set(DWORD state);
  void Finish(DWORD result);
  // Waits `ms` or until an abort; true when aborted.
  bool Aborted(DWORD ms);

  DfuSuffix suffix_;
  std::vector<uint8_t> image_;
  HANDLE abort_ = nullptr;
  HANDLE thread_ = nullptr;
  mutable std::mutex lock_;
  Status status_;
};

}  // namespace fennic
