// Dates between record text and OLE dates: ISO 8601 basic format (UTC
// timestamps, date-only and local forms), the legacy ctime-style form, and
// the value that stands for "no date".
#pragma once

#include <string>

#include "afxdisp.h"

enum class DateText {
  kDateOnly,      // "%Y%m%d", local calendar date
  kUtcTimestamp,  // "%Y%m%dT%H%M%SZ", the local time converted to UTC
  kLegacy,        // 'Wed, Jun 19 16:21:18 2002', local time
};

// The no-date value, 4501-01-01 00:00:00, valid.
COleDateTime osif_NoDate();

COleDateTime osif_TextToDate(const char* text, bool iso);
COleDateTime osif_LegacyToDate(const char* text);
std::string osif_DateToText(const COleDateTime& date, DateText mode);
