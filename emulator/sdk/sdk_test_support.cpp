// Helpers of the SDK's tests.
#include "sdk_test_support.h"

#include <cstdio>

namespace sdktest {

CallLog::CallLog() { InitializeCriticalSection(&lock_); }
CallLog::~CallLog() { DeleteCriticalSection(&lock_); }

void CallLog::Add(std::string line) {
  EnterCriticalSection(&lock_);
  lines_.push_back(std::move(line));
  threads_.push_back(GetCurrentThreadId());
  times_.push_back(suite::clock::Now());
  LeaveCriticalSection(&lock_);
}

std::vector<std::string> CallLog::Lines() const {
  EnterCriticalSection(&lock_);
  auto copy = lines_;
  LeaveCriticalSection(&lock_);
  return copy;
}

size_t CallLog::Count(const std::string& prefix) const {
  size_t n = 0;
  for (auto& l : Lines())
    if (l.rfind(prefix, 0) == 0) ++n;
  return n;
}

std::vector<DWORD> CallLog::Threads() const {
  EnterCriticalSection(&lock_);
  auto copy = threads_;
  LeaveCriticalSection(&lock_);
  return copy;
}

std::vector<uint64_t> CallLog::Times() const {
  EnterCriticalSection(&lock_);
  auto copy = times_;
  LeaveCriticalSection(&lock_);
  return copy;
}

btworld::Radio MakeRadio(uint8_t last, btworld::DeviceClass cls, std::string name) {
  return btworld::Radio{{0x00, 0x0A, 0x3A, 0x55, 0x00, last}, cls, std::move(name)};
}

std::string Hex(const UINT8* bytes, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    out += b;
  }
  return out;
}

bool RunUntil(const std::function<bool()>& done, uint64_t limitMs) { return suite::clock::RunUntil(done, limitMs); }

}  // namespace sdktest
