// The download thread and its status.
#include "download.h"

#include <algorithm>

#include "Fennic.h"
#include "radio_firmware.h"

namespace fennic {

Download::Download(DfuSuffix suffix, std::vector<uint8_t> image)
    : suffix_(suffix), image_(std::move(image)), abort_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  status_.state = FENNIC_STATE_STARTING;
  status_.total = static_cast<DWORD>(image_.size());
  status_.result = FENNIC_PENDING;
}

Download::~Download() {
  Abort();
  if (abort_) CloseHandle(abort_);
}

bool Download::Start() {
  if (!abort_) return false;
  thread_ = CreateThread(nullptr, 0, &Download::ThreadMain, this, 0, nullptr);
  return thread_ != nullptr;
}

Status Download::Current() const {
  std::lock_guard<std::mutex> guard(lock_);
  return status_;
}

bool Download::Running() const { return Current().result == FENNIC_PENDING; }

void Download::Abort() {
  if (!thread_) return;
  SetEvent(abort_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

DWORD WINAPI Download::ThreadMain(LPVOID self) { return static_cast<Download*>(self)->Run(); }

void Download::Set(DWORD state) {
  std::lock_guard<std::mutex> guard(lock_);
  status_.state = state;
}

void Download::Finish(DWORD result) {
  std::lock_guard<std::mutex> guard(lock_);
  status_.result = result;
}

bool Download::Aborted(DWORD ms) { return WaitForSingleObject(abort_, ms) == WAIT_OBJECT_0; }

DWORD Download::Run() {
  if (!btworld::EnterDfuMode()) {
    Finish(FENNIC_CONNECT_FAILED);
    return 0;
  }
  Set(FENNIC_STATE_RECONFIGURATION);
  if (Aborted(kReconfigureMs)) {
    btworld::LeaveDfuMode();
    Finish(FENNIC_SYSTEM_ERROR);
    return 0;
  }

  Set(FENNIC_STATE_TRANSFER);
  const size_t blockSize = std::max<size_t>(1, btworld::LocalFirmware().transferSize);
  uint32_t index = 0;
  for (size_t at = 0; at < image_.size(); at += blockSize, ++index) {
    if (Aborted(kBlockMs)) {
      btworld::LeaveDfuMode();
      Finish(FENNIC_SYSTEM_ERROR);
      return 0;
    }
    const size_t n = std::min(blockSize, image_.size() - at);
    if (!btworld::DownloadBlock(index, std::span<const uint8_t>(image_).subspan(at, n))) {
      // The first block refused means the download never began.
      btworld::LeaveDfuMode();
      Finish(index == 0 ? FENNIC_DOWNLOAD_FAILED : FENNIC_IOCTL_FAILED);
      return 0;
    }
    std::lock_guard<std::mutex> guard(lock_);
    status_.position = static_cast<DWORD>(at + n);
  }

  // Past this point the image is the radio's: an abort only stops waiting.
  Set(FENNIC_STATE_COMPLETING);
  const uint16_t version = suffix_.bcdDevice == kAnyId ? btworld::LocalFirmware().version : suffix_.bcdDevice;
  btworld::Manifest(version);
  for (DWORD waited = 0; !btworld::LocalRadioPresent(); waited += kComeBackPollMs) {
    if (waited >= kComeBackMs || Aborted(kComeBackPollMs)) {
      Finish(FENNIC_DEVICE_NOT_BACK);
      return 0;
    }
  }
  Set(FENNIC_STATE_DONE);
  Finish(FENNIC_SUCCESS);
  return 0;
}

}  // namespace fennic
