// Helpers of the SDK's tests: a thread-safe log of callbacks (with the
// thread each ran on), device radios, and running the clock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BtIfClasses.h"
#include "suite/clock.h"
#include "world.h"

namespace sdktest {

class CallLog {
 public:
  CallLog();
  ~CallLog();
  void Add(std::string line);
  std::vector<std::string> Lines() const;
  size_t Count(const std::string& prefix) const;
  // Threads the callbacks ran on.
  std::vector<DWORD> Threads() const;
  // Suite-clock time of each line.
  std::vector<uint64_t> Times() const;

 private:
  mutable CRITICAL_SECTION lock_;
  std::vector<std::string> lines_;
  std::vector<DWORD> threads_;
  std::vector<uint64_t> times_;
};

btworld::Radio MakeRadio(uint8_t last, btworld::DeviceClass cls, std::string name);
std::string Hex(const UINT8* bytes, size_t n);
// Runs the clock until `done` holds, at most `limitMs` of virtual time.
bool RunUntil(const std::function<bool()>& done, uint64_t limitMs = 120000);

}  // namespace sdktest
