// Dates in record text: ISO 8601 basic forms, the legacy ctime-like form,
// and the class library's own date parse.  A date that reads is written
// in each form.
#include <string>

#include "date_encoding.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const COleDateTime& date : {osif_TextToDate(text.c_str(), true), osif_TextToDate(text.c_str(), false),
                                   osif_LegacyToDate(text.c_str())}) {
    if (date.GetStatus() != COleDateTime::valid) continue;
    for (DateText mode : {DateText::kDateOnly, DateText::kUtcTimestamp, DateText::kLegacy})
      (void)osif_DateToText(date, mode);
  }
  COleDateTime parsed;
  if (parsed.ParseDateTime(text.c_str())) (void)parsed.Format("%Y-%m-%d %H:%M:%S");
  return 0;
}
