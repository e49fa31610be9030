// The multimedia timer's resolution.  The suite clock counts whole
// milliseconds whatever is asked, so periods are only counted, to keep
// begin and end paired as Windows does.
#include <map>
#include <mutex>

#include "mmsystem.h"
#include "suite/wave.h"

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

std::mutex& PeriodLock() {
  static std::mutex lock;
  return lock;
}
std::map<UINT, unsigned>& Periods() {
  static std::map<UINT, unsigned> periods;
  return periods;
}

}  // namespace

unsigned suite::wave::ActiveTimerPeriod() {
  std::lock_guard guard(PeriodLock());
  return Periods().empty() ? 0 : Periods().begin()->first;
}

extern "C" {

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_STRUCT;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT period) {
  if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
  std::lock_guard guard(PeriodLock());
  ++Periods()[period];
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
  std::lock_guard guard(PeriodLock());
  const auto it = Periods().find(period);
  if (it == Periods().end()) return TIMERR_NOCANDO;
  if (--it->second == 0) Periods().erase(it);
  return TIMERR_NOERROR;
}

DWORD WINAPI timeGetTime(void) { return GetTickCount(); }

}  // extern "C"
