// Parsing and formatting of record dates.
#include "date_encoding.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "osif_constants.h"
#include "timezoneapi.h"
#include "trace_channel.h"

COleDateTime osif_NoDate() { return COleDateTime(osif::kNoDate); }

namespace {

// Local calendar time -> UTC, through the file-time conversions.
bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) {
  FILETIME localFile, utcFile;
  return SystemTimeToFileTime(&local, &localFile) && LocalFileTimeToFileTime(&localFile, &utcFile) &&
         FileTimeToSystemTime(&utcFile, &utc);
}

bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) {
  FILETIME utcFile, localFile;
  return SystemTimeToFileTime(&utc, &utcFile) && FileTimeToLocalFileTime(&utcFile, &localFile) &&
         FileTimeToSystemTime(&localFile, &local);
}

}  // namespace

COleDateTime osif_TextToDate(const char* text, bool iso) {
  if (!text || !*text) return osif_NoDate();
  if (iso) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0, zone = 0;
    const int fields =
        std::sscanf(text, "%4d%2d%2d%c%2d%2d%2d%c", &year, &month, &day, &separator, &hour, &minute, &second, &zone);
    const bool accepted = fields >= 3 && (fields <= 3 || separator == 'T') && (fields < 8 || zone == 'Z');
    if (!accepted) {
      osif_Log("OSIF:  Error in date '%s' - cannot convert from 8601", text);
      return osif_NoDate();
    }
    if (fields < 4) hour = minute = second = 0;
    if (fields == 8) {
      SYSTEMTIME utc{};
      utc.wYear = static_cast<WORD>(year);
      utc.wMonth = static_cast<WORD>(month);
      utc.wDay = static_cast<WORD>(day);
      utc.wHour = static_cast<WORD>(hour);
      utc.wMinute = static_cast<WORD>(minute);
      utc.wSecond = static_cast<WORD>(second);
      SYSTEMTIME local;
      if (!UtcToLocal(utc, local)) {
        COleDateTime bad;
        bad.SetStatus(COleDateTime::invalid);
        return bad;
      }
      return COleDateTime(local);
    }
    return COleDateTime(year, month, day, hour, minute, second);
  }
  // Legacy: drop a leading weekday ("Wed, ").
  const char* rest = text;
  if (std::strlen(text) > 5 && text[3] == ',') rest = text + 5;
  COleDateTime parsed;
  if (parsed.ParseDateTime(rest, 0, LANG_USER_DEFAULT | LOCALE_NOUSEROVERRIDE)) return parsed;
  return osif_LegacyToDate(rest);
}

namespace {

// One "%d" of the scanf pattern below, bounded: white space, a sign and
// digits.  A number of more than nine digits does not fit any date part
// (and would overflow an int); it reads as -1, which no part accepts.
bool ScanNumber(const char*& p, int& out) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  long long value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (++digits <= 9) value = value * 10 + (*p - '0');
  out = digits > 9 ? -1 : static_cast<int>(negative ? -value : value);
  return true;
}

// "%3s %d %d:%d:%d %d": the number of fields read, as sscanf counts them.
int ScanLegacy(const char* text, char (&month)[4], int& day, int& hour, int& minute, int& second, int& year) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  size_t n = 0;
  while (n < 3 && *p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v')
    month[n++] = *p++;
  month[n] = '\0';
  if (!n) return 0;
  int* const parts[] = {&day, &hour, &minute, &second, &year};
  const char separators[] = {' ', ':', ':', ' ', '\0'};
  int fields = 1;
  for (int i = 0; i < 5; ++i) {
    if (!ScanNumber(p, *parts[i])) return fields;
    ++fields;
    if (separators[i] == ':') {
      if (*p != ':') return fields;
      ++p;
    }
  }
  return fields;
}

}  // namespace

COleDateTime osif_LegacyToDate(const char* text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char monthName[4] = {};
  int day = 0, hour = 0, minute = 0, second = 0, year = 0;
  if (ScanLegacy(text, monthName, day, hour, minute, second, year) < 6) {
    osif_Log("OSIF:  Error in date '%s' - cannot convert legacy Date", text);
    return osif_NoDate();
  }
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(monthName, kMonths[i]) == 0) month = i + 1;
  if (!month) {
    osif_Log("OSIF:  Error in date '%s' - Invalid Month part '%s' in legacy Date", text, monthName);
    return osif_NoDate();
  }
  COleDateTime date;
  if (date.SetDateTime(year, month, day, hour, minute, second) != 0) {
    osif_Log("OSIF:  Error in date '%s' - could not set OLE date/time", text);
    date.m_dt = osif::kNoDate;
    date.SetStatus(COleDateTime::invalid);
  }
  return date;
}

std::string osif_DateToText(const COleDateTime& date, DateText mode) {
  switch (mode) {
    case DateText::kDateOnly: return date.Format("%Y%m%d");
    case DateText::kUtcTimestamp: {
      SYSTEMTIME local{}, utc{};
      if (!date.GetAsSystemTime(local) || !LocalToUtc(local, utc)) {
        osif_Log("OSIF:  Error converting date");
        return {};
      }
      char text[64];
      std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                    utc.wMinute, utc.wSecond);
      return text;
    }
    case DateText::kLegacy: {
      tm t{};
      t.tm_year = date.GetYear() - 1900;
      t.tm_mon = date.GetMonth() - 1;
      t.tm_mday = date.GetDay();
      t.tm_hour = date.GetHour();
      t.tm_min = date.GetMinute();
      t.tm_sec = date.GetSecond();
      t.tm_isdst = -1;  // the run time decides on daylight saving
      if (date.GetStatus() != COleDateTime::valid) return {};
      tzset();
      const time_t value = mktime(&t);
      if (value == static_cast<time_t>(-1)) return {};
      char buffer[64];
      if (!ctime_r(&value, buffer)) return {};
      std::string text = buffer;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.size() > 3) text = text.substr(0, 3) + "," + text.substr(3);
      return text;
    }
  }
  return {};
}
