// The engine's three entry points.  One download at a time per process;
// calls may come from any thread.
#include <memory>

#include "Fennic.h"
#include "dfu_file.h"
#include "download.h"
#include "radio_firmware.h"

namespace {

// A lock of the platform, so the suite clock sees a caller wait for it.
struct Engine {
  Engine() { InitializeCriticalSection(&lock); }
  ~Engine() { DeleteCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::unique_ptr<fennic::Download> download;
};

// Unloading the module ends it; by then Fennic_Abort has joined the thread.
Engine& TheEngine() {
  static Engine engine;
  return engine;
}

class EngineLock {
 public:
  EngineLock() : e_(TheEngine()) { EnterCriticalSection(&e_.lock); }
  ~EngineLock() { LeaveCriticalSection(&e_.lock); }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;
  Engine* operator->() { return &e_; }

 private:
  Engine& e_;
};

bool Matches(uint16_t fileId, uint16_t radioId) { return fileId == radioId; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int Fennic_Start(const char* path, int) {
  EngineLock engine;
  if (engine->download && engine->download->Running()) return FENNIC_ALREADY_ACTIVE;
  engine->download.reset();
  if (!path) return FENNIC_NO_SUCH_FILE;

  const btworld::Firmware radio = btworld::LocalFirmware();
  fennic::DfuImage file = fennic::LoadDfuFile(path, radio.flashBytes);
  if (file.code != FENNIC_SUCCESS) return file.code;
  // A wildcard vendor or product does not name this radio either.
  if (!Matches(file.suffix.idVendor, radio.vendorId) || !Matches(file.suffix.idProduct, radio.productId)) {
    return FENNIC_UNSUPPORTED_FIRMWARE;
  }
  if (!btworld::LocalRadioPresent()) return FENNIC_CONNECT_FAILED;

  auto download = std::make_unique<fennic::Download>(file.suffix, std::move(file.image));
  if (!download->Start()) return FENNIC_SYSTEM_ERROR;
  engine->download = std::move(download);
  return FENNIC_SUCCESS;
}

__attribute__((visibility("default"))) BOOL Fennic_GetStatus(DWORD* state, DWORD* position, DWORD* total,
                                                             DWORD* result) {
  EngineLock engine;
  if (!engine->download) return FALSE;
  const fennic::Status s = engine->download->Current();
  if (state) *state = s.state;
  if (position) *position = s.position;
  if (total) *total = s.total;
  if (result) *result = s.result;
  return TRUE;
}

__attribute__((visibility("default"))) void Fennic_Abort() {
  EngineLock engine;
  engine->download.reset();
}

}  // extern "C"
