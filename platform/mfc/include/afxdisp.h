// The class library's automation support: COleDateTime (OLE dates) and
// COleDispatchDriver (late-bound calls by dispatch identifier), with the
// exceptions they throw.
#pragma once

#include <cstdarg>
#include <string>

#include "afxexcept.h"
#include "oleauto.h"
#include "timezoneapi.h"

#define LANG_USER_DEFAULT 0x0400u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define VAR_TIMEVALUEONLY 0x00000001u
#define VAR_DATEVALUEONLY 0x00000002u

// An OLE date: days since 1899-12-30 00:00 (local time by convention) with
// a status.  Times are kept to the second, as the class library rounds them.
class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;
  COleDateTime(DATE date) : m_dt(date) { CheckRange(); }
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  explicit COleDateTime(const SYSTEMTIME& st);

  static COleDateTime GetCurrentTime();

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }

  // 0 on success; 1 (status invalid) for a date or time that does not
  // exist, such as the 31st of June.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

  // The parts, or -1 when the date is not valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  bool GetAsSystemTime(SYSTEMTIME& st) const;

  // Reads a date and/or time as a user of the default (US English) locale
  // writes it: "6/19/2002 4:21:18 PM", "2002-06-19 16:21", "Jun 19 16:21:18
  // 2002", "19 June 2002" ...  On failure the status is invalid and false is
  // returned.
  bool ParseDateTime(LPCSTR text, DWORD flags = 0, LCID locale = LANG_USER_DEFAULT);

  // strftime-style formatting (C locale); empty for a date that is not valid.
  std::string Format(LPCSTR format) const;

  operator DATE() const { return m_dt; }
  bool operator==(const COleDateTime& other) const { return m_status == other.m_status && m_dt == other.m_dt; }
  bool operator<(const COleDateTime& other) const { return m_dt < other.m_dt; }
  bool operator>(const COleDateTime& other) const { return m_dt > other.m_dt; }

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

 private:
  struct Parts {
    int year, month, day, hour, minute, second, dayOfWeek;
  };
  bool GetParts(Parts& parts) const;
  void CheckRange();
};

// Argument type strings for InvokeHelper, one byte per argument.
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"      // LONG
#define VTS_R8 "\x05"      // double
#define VTS_DATE "\x07"    // DATE
#define VTS_BSTR "\x08"    // LPCSTR, ANSI text
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"    // BOOL
#define VTS_VARIANT "\x0C" // const VARIANT*
#define VTS_WBSTR "\x0E"   // LPCWSTR, wide text

// A late-bound automation object.  Failures are thrown: the server's own
// exceptions (DISP_E_EXCEPTION) as COleDispatchException, any other failed
// status as COleException.
class COleDispatchDriver {
 public:
  COleDispatchDriver() = default;
  explicit COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease = TRUE)
      : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}
  COleDispatchDriver(const COleDispatchDriver& other);
  COleDispatchDriver& operator=(const COleDispatchDriver& other);
  ~COleDispatchDriver() { ReleaseDispatch(); }

  // Creates the object registered under `progId`; FALSE (and the status in
  // `error`) when that fails.
  BOOL CreateDispatch(LPCSTR progId, COleException* error = nullptr);
  void AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  LPDISPATCH DetachDispatch();
  void ReleaseDispatch();

  // Calls `id` with the arguments described by `paramInfo` (VTS_ strings)
  // and stores the result converted to `vtRet` in `result`: VT_EMPTY none,
  // VT_I4 LONG*, VT_R8 and VT_DATE double*, VT_BOOL BOOL*, VT_BSTR
  // std::string* (ANSI), VT_DISPATCH LPDISPATCH* (a reference the caller
  // releases), VT_VARIANT VARIANT* (an empty VARIANT the caller clears).
  void InvokeHelper(DISPID id, WORD flags, VARTYPE vtRet, void* result, LPCSTR paramInfo, ...);
  void InvokeHelperV(DISPID id, WORD flags, VARTYPE vtRet, void* result, LPCSTR paramInfo, va_list args);
  void GetProperty(DISPID id, VARTYPE vtProp, void* value);

  LPDISPATCH m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;
};
