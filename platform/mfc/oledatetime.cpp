// COleDateTime: OLE dates to and from calendar parts, parsing in the user
// default locale (US English) and strftime-style formatting.
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "afxdisp.h"

namespace {

constexpr double kMinDate = -657434.0;  // 100-01-01
constexpr double kMaxDate = 2958465.0;  // 9999-12-31

long DaysFromCivil(long y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const long kEpoch = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};
const char* const kWeekdays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

// A month (1 to 12) from its name or its first three letters or more.
int MonthFromWord(const std::string& word) {
  if (word.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(kMonths[i], word.c_str(), word.size()) == 0) return i + 1;
  return 0;
}

bool IsWeekday(const std::string& word) {
  if (word.size() < 3) return false;
  for (const char* day : kWeekdays)
    if (std::strncmp(day, word.c_str(), word.size()) == 0) return true;
  return false;
}

}  // namespace

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime COleDateTime::GetCurrentTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return COleDateTime(st);
}

void COleDateTime::CheckRange() { m_status = (m_dt < kMinDate || m_dt > kMaxDate) ? invalid : valid; }

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  const long days = DaysFromCivil(year, month, day) - kEpoch;
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  m_dt = days >= 0 ? days + fraction : days - fraction;
  m_status = valid;
  return 0;
}

bool COleDateTime::GetParts(Parts& p) const {
  if (m_status != valid || m_dt < kMinDate || m_dt > kMaxDate) return false;
  long days = static_cast<long>(m_dt);  // toward zero
  long seconds = std::lround(std::fabs(m_dt - days) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  CivilFromDays(days + kEpoch, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  p.dayOfWeek = static_cast<int>(((days + kEpoch) % 7 + 11) % 7) + 1;  // 1970-01-01 was a Thursday
  return true;
}

int COleDateTime::GetYear() const {
  Parts p;
  return GetParts(p) ? p.year : -1;
}
int COleDateTime::GetMonth() const {
  Parts p;
  return GetParts(p) ? p.month : -1;
}
int COleDateTime::GetDay() const {
  Parts p;
  return GetParts(p) ? p.day : -1;
}
int COleDateTime::GetHour() const {
  Parts p;
  return GetParts(p) ? p.hour : -1;
}
int COleDateTime::GetMinute() const {
  Parts p;
  return GetParts(p) ? p.minute : -1;
}
int COleDateTime::GetSecond() const {
  Parts p;
  return GetParts(p) ? p.second : -1;
}
int COleDateTime::GetDayOfWeek() const {
  Parts p;
  return GetParts(p) ? p.dayOfWeek : -1;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
  Parts p;
  if (!GetParts(p)) return false;
  st.wYear = static_cast<WORD>(p.year);
  st.wMonth = static_cast<WORD>(p.month);
  st.wDay = static_cast<WORD>(p.day);
  st.wHour = static_cast<WORD>(p.hour);
  st.wMinute = static_cast<WORD>(p.minute);
  st.wSecond = static_cast<WORD>(p.second);
  st.wMilliseconds = 0;
  st.wDayOfWeek = static_cast<WORD>(p.dayOfWeek - 1);
  return true;
}

std::string COleDateTime::Format(LPCSTR format) const {
  Parts p;
  if (!format || !GetParts(p)) return {};
  tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  t.tm_wday = p.dayOfWeek - 1;
  t.tm_yday = static_cast<int>(DaysFromCivil(p.year, p.month, p.day) - DaysFromCivil(p.year, 1, 1));
  char buffer[256];
  const size_t n = std::strftime(buffer, sizeof buffer, format, &t);
  return std::string(buffer, n);
}

bool COleDateTime::ParseDateTime(LPCSTR text, DWORD flags, LCID) {
  m_status = invalid;
  if (!text) return false;
  // Tokens: numbers (with the separator that follows them), words.
  struct Token {
    bool number;
    long value;
    std::string word;
    char after;  // the separator character after the token, or 0
    size_t digits;
  };
  std::vector<Token> tokens;
  for (const char* p = text; *p;) {
    if (std::isspace(static_cast<unsigned char>(*p)) || *p == ',') {
      ++p;
      continue;
    }
    Token t{};
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      t.number = true;
      const char* start = p;
      // More digits than any date part has: refused before they overflow.
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (p - start == 9) return false;
        t.value = t.value * 10 + (*p++ - '0');
      }
      t.digits = static_cast<size_t>(p - start);
    } else if (std::isalpha(static_cast<unsigned char>(*p))) {
      while (std::isalpha(static_cast<unsigned char>(*p)))
        t.word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p++))));
    } else {
      return false;
    }
    if (*p == ':' || *p == '/' || *p == '-' || *p == '.') t.after = *p++;
    tokens.push_back(t);
  }

  int hour = 0, minute = 0, second = 0;
  bool haveTime = false, pm = false, am = false;
  int month = 0;
  std::vector<Token> numbers;
  char dateSeparator = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.number && t.after == ':' && !haveTime) {
      // h:m[:s]
      if (i + 1 >= tokens.size() || !tokens[i + 1].number) return false;
      hour = static_cast<int>(t.value);
      minute = static_cast<int>(tokens[i + 1].value);
      ++i;
      if (tokens[i].after == ':') {
        if (i + 1 >= tokens.size() || !tokens[i + 1].number) return false;
        second = static_cast<int>(tokens[++i].value);
      }
      haveTime = true;
    } else if (!t.number) {
      if (t.word == "am" || t.word == "a") {
        am = true;
      } else if (t.word == "pm" || t.word == "p") {
        pm = true;
      } else if (const int m = MonthFromWord(t.word); m && !month) {
        month = m;
      } else if (!IsWeekday(t.word)) {
        return false;
      }
    } else {
      if (t.after == '/' || t.after == '-' || t.after == '.') dateSeparator = t.after;
      numbers.push_back(t);
    }
  }
  if ((am || pm) && (!haveTime || hour < 1 || hour > 12)) return false;
  if (pm && hour != 12) hour += 12;
  if (am && hour == 12) hour = 0;

  auto fullYear = [](const Token& t) {
    if (t.digits <= 2) return static_cast<int>(t.value < 30 ? 2000 + t.value : 1900 + t.value);
    return static_cast<int>(t.value);
  };
  int year = 1899, day = 30;
  if (month) {
    if (numbers.size() == 2) {
      if (numbers[0].digits > 2) {
        year = fullYear(numbers[0]);
        day = static_cast<int>(numbers[1].value);
      } else {
        day = static_cast<int>(numbers[0].value);
        year = fullYear(numbers[1]);
      }
    } else if (numbers.size() == 1) {
      day = static_cast<int>(numbers[0].value);
      year = GetCurrentTime().GetYear();
    } else {
      return false;
    }
  } else if (numbers.size() == 3) {
    if (numbers[0].digits > 2) {  // year first: 2002-06-19
      year = fullYear(numbers[0]);
      month = static_cast<int>(numbers[1].value);
      day = static_cast<int>(numbers[2].value);
    } else {  // the US order: 6/19/2002
      month = static_cast<int>(numbers[0].value);
      day = static_cast<int>(numbers[1].value);
      year = fullYear(numbers[2]);
    }
  } else if (numbers.size() == 2 && dateSeparator) {
    month = static_cast<int>(numbers[0].value);
    day = static_cast<int>(numbers[1].value);
    year = GetCurrentTime().GetYear();
  } else if (numbers.empty() && haveTime) {
    month = 12;  // a time alone is a time of day 0
  } else {
    return false;
  }
  if (flags & VAR_DATEVALUEONLY) hour = minute = second = 0;
  if (flags & VAR_TIMEVALUEONLY) {
    year = 1899;
    month = 12;
    day = 30;
  }
  return SetDateTime(year, month, day, hour, minute, second) == 0;
}
