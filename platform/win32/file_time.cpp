// File times (100 ns units since 1601-01-01 UTC), system time and the
// local/UTC conversions on the C library's time zone (TZ).
#include <cstdint>
#include <ctime>
#include <mutex>

#include "suite/clock.h"
#include "timezoneapi.h"
#include "winbase.h"
#include "winerror.h"

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

int64_t ToTicks(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME FromTicks(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool ValidSystemTime(const SYSTEMTIME& st) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12) return false;
  const bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
  const int days = kDays[st.wMonth - 1] + (st.wMonth == 2 && leap ? 1 : 0);
  return st.wDay >= 1 && st.wDay <= days && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// Milliseconds since 1970 of the current system time.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const int64_t real = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
  if (!suite::clock::IsVirtual()) return real;
  // Virtual mode: real time at the first call, then the suite clock's steps.
  static std::once_flag once;
  static int64_t base = 0;
  static uint64_t clockBase = 0;
  std::call_once(once, [&] {
    base = real / 1000 * 1000;
    clockBase = suite::clock::Now();
  });
  return base + static_cast<int64_t>(suite::clock::Now() - clockBase);
}

std::mutex& TzLock() {
  static std::mutex lock;
  return lock;
}

// UTC seconds since 1970 -> offset of local time in seconds at that moment.
bool LocalOffset(int64_t utcSeconds, long& offset) {
  std::lock_guard guard(TzLock());
  tzset();
  const time_t t = static_cast<time_t>(utcSeconds);
  if (static_cast<int64_t>(t) != utcSeconds) return false;
  tm local{};
  if (!localtime_r(&t, &local)) return false;
  offset = local.tm_gmtoff;
  return true;
}

}  // namespace

extern "C" {

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft || !ValidSystemTime(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  const int64_t seconds = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  *ft = FromTicks((seconds + kSecondsFrom1601To1970) * kTicksPerSecond + st->wMilliseconds * 10'000LL);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t ticks = ToTicks(*ft);
  if (ticks < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t seconds = ticks / kTicksPerSecond - kSecondsFrom1601To1970;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<WORD>(rest / 3600);
  st->wMinute = static_cast<WORD>(rest / 60 % 60);
  st->wSecond = static_cast<WORD>(rest % 60);
  st->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10'000);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) return FALSE;
  const int64_t ticks = ToTicks(*ft);
  long offset = 0;
  if (!LocalOffset(ticks / kTicksPerSecond - kSecondsFrom1601To1970, offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = FromTicks(ticks + offset * kTicksPerSecond);
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (!local || !ft) return FALSE;
  const int64_t ticks = ToTicks(*local);
  const int64_t localSeconds = ticks / kTicksPerSecond - kSecondsFrom1601To1970;
  // The offset at the local moment: take the offset found for the local
  // value read as UTC, and check it once more at the corrected moment.
  long offset = 0;
  if (!LocalOffset(localSeconds, offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long second = offset;
  if (!LocalOffset(localSeconds - offset, second)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = FromTicks(ticks - second * kTicksPerSecond);
  return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  const int64_t ms = NowMs();
  *ft = FromTicks((ms / 1000 + kSecondsFrom1601To1970) * kTicksPerSecond + ms % 1000 * 10'000LL);
}

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  FILETIME ft, local;
  GetSystemTimeAsFileTime(&ft);
  if (!FileTimeToLocalFileTime(&ft, &local)) local = ft;
  FileTimeToSystemTime(&local, st);
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const int64_t x = ToTicks(*a), y = ToTicks(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // extern "C"
