// Appointments and tasks of the mail database to and from calendar
// records, with the category and status vocabularies.
#include <cmath>
#include <cstring>

#include "conversions.h"
#include "date_encoding.h"
#include "escaped_text.h"

namespace osif {

namespace {

template <size_t N>
void Append(char (&field)[N], const std::string& text) {
  osif_AppendValue(field, text.c_str(), N, false);
}

template <size_t N>
void Set(char (&field)[N], const char* text) {
  CopyField(field, N, text);
}

std::string FirstComponent(const char* text) {
  std::string out;
  osif_NextComponent(text, out);
  return out;
}

// Notes "Categories" codes and their vCalendar words (exact, case-sensitive).
const struct {
  const char* notes;
  const char* record;
} kCategories[] = {{"H", "HOLIDAY"}, {"V", "VACATION"}, {"T", "TRAVEL"}, {"PC", "PHONE CALL"}};

// "DueState" numbers and their STATUS words; anything else is "NEEDS ACTION"
// on reading and 1 on writing.
const struct {
  int notes;
  const char* record;
} kStatuses[] = {{2, "TENTATIVE"}, {8, "DECLINED"}, {9, "COMPLETED"}};
constexpr const char* kStatusOther = "NEEDS ACTION";
constexpr int kStatusOtherNumber = 1;

void ReadCommon(COleDispatchDriver& doc, tOSIF_Calendar& r, UINT8 entryKind) {
  r.kind = OSIF_OBJ_CALENDAR;
  Set(r.id, DocumentId(doc).c_str());
  Set(r.version, "1.0");
  r.entryKind = entryKind;
  const std::string category = ItemText(doc, "Categories");
  for (const auto& c : kCategories)
    if (category == c.notes) Append(r.categories, c.record);
  Append(r.summary, ItemText(doc, "Subject"));
  Append(r.description, ItemText(doc, "Body"));
  if (std::strstr(r.description, "=0D=0A")) Set(r.descriptionParam, "ENCODING=QUOTED-PRINTABLE");
  COleDateTime start;
  if (ItemDate(doc, "StartDateTime", start)) Append(r.dtstart, osif_DateToText(start, DateText::kUtcTimestamp));
}

void WriteCategories(COleDispatchDriver& doc, const tOSIF_Calendar& r) {
  for (const auto& c : kCategories)
    if (std::strcmp(r.categories, c.record) == 0) ReplaceItemText(doc, "Categories", c.notes);
}

void WriteBody(COleDispatchDriver& doc, const tOSIF_Calendar& r) {
  if (r.description[0]) WriteRichText(doc, "Body", {FirstComponent(r.description)});
}

// DTSTART and SUMMARY exactly as reading builds them.
void ReadStartAndSummary(COleDispatchDriver& doc, tOSIF_Calendar& r) {
  Append(r.summary, ItemText(doc, "Subject"));
  COleDateTime start;
  if (ItemDate(doc, "StartDateTime", start)) Append(r.dtstart, osif_DateToText(start, DateText::kUtcTimestamp));
}

}  // namespace

void ReadCalendarEntry(COleDispatchDriver& doc, tOSIF_Calendar& r) {
  ReadCommon(doc, r, OSIF_CAL_EVENT);
  COleDateTime end;
  if (ItemDate(doc, "EndDateTime", end)) Append(r.dtend, osif_DateToText(end, DateText::kUtcTimestamp));
  Append(r.location, ItemText(doc, "Location"));
}

void ReadToDo(COleDispatchDriver& doc, tOSIF_Calendar& r) {
  ReadCommon(doc, r, OSIF_CAL_TODO);
  COleDateTime due, completed;
  if (ItemDate(doc, "DueDateTime", due)) Append(r.due, osif_DateToText(due, DateText::kUtcTimestamp));
  if (ItemDate(doc, "CompletedDateTime", completed) && completed.m_dt != kNoDate)
    Append(r.completed, osif_DateToText(completed, DateText::kDateOnly));
  Append(r.priority, ItemText(doc, "Importance"));
  double state = 0;
  const char* status = kStatusOther;
  if (ItemNumber(doc, "DueState", state)) {
    const int number = static_cast<int>(std::trunc(state));
    for (const auto& s : kStatuses)
      if (number == s.notes) status = s.record;
  }
  Append(r.status, status);
}

void WriteCalendarItem(COleDispatchDriver& doc, const tOSIF_Calendar& r) {
  if (r.entryKind == OSIF_CAL_EVENT) {
    ReplaceItemText(doc, "Form", "Appointment");
    ReplaceItemDate(doc, "CalendarDateTime", osif_TextToDate(r.dtstart, true));
    ReplaceItemText(doc, "AppointmentType", "0");
    WriteCategories(doc, r);
    if (r.summary[0]) ReplaceItemText(doc, "Subject", FirstComponent(r.summary));
    WriteBody(doc, r);
    if (r.dtstart[0]) ReplaceItemDate(doc, "StartDateTime", osif_TextToDate(r.dtstart, true));
    if (r.dtend[0]) ReplaceItemDate(doc, "EndDateTime", osif_TextToDate(r.dtend, true));
    if (r.location[0]) ReplaceItemText(doc, "Location", FirstComponent(r.location));
    return;
  }
  ReplaceItemText(doc, "Form", "Task");
  WriteCategories(doc, r);
  if (r.completed[0]) ReplaceItemDate(doc, "CompletedDateTime", osif_TextToDate(r.completed, true));
  WriteBody(doc, r);
  if (r.dtstart[0]) ReplaceItemDate(doc, "StartDateTime", osif_TextToDate(r.dtstart, true));
  if (r.due[0]) ReplaceItemDate(doc, "DueDateTime", osif_TextToDate(r.due, true));
  if (r.priority[0]) ReplaceItemText(doc, "Importance", r.priority);
  if (r.status[0]) {
    int number = kStatusOtherNumber;
    for (const auto& s : kStatuses)
      if (std::strcmp(r.status, s.record) == 0) number = s.notes;
    ReplaceItemNumber(doc, "DueState", number);
  }
  if (r.summary[0]) ReplaceItemText(doc, "Subject", FirstComponent(r.summary));
}

bool FindCalendarItem(const tOSIF_Calendar& record, std::string& id) {
  bool found = false;
  if (record.entryKind == OSIF_CAL_EVENT) {
    const COleDateTime wanted = osif_TextToDate(record.dtstart, true);
    WalkFolder(kFolderCalendar, [&](COleDispatchDriver& doc) {
      auto scratch = std::make_unique<tOSIF_Calendar>();
      std::memset(scratch.get(), 0, sizeof *scratch);
      ReadStartAndSummary(doc, *scratch);
      const COleDateTime start = osif_TextToDate(scratch->dtstart, true);
      if (start.GetStatus() != wanted.GetStatus() || start.m_dt != wanted.m_dt ||
          std::strcmp(scratch->summary, record.summary) != 0)
        return false;
      id = DocumentId(doc);
      found = true;
      return true;
    });
    return found;
  }
  if (!record.summary[0]) return false;
  WalkFolder(kFolderToDo, [&](COleDispatchDriver& doc) {
    auto scratch = std::make_unique<tOSIF_Calendar>();
    std::memset(scratch.get(), 0, sizeof *scratch);
    Append(scratch->summary, ItemText(doc, "Subject"));
    if (std::strcmp(scratch->summary, record.summary) != 0) return false;
    id = DocumentId(doc);
    found = true;
    return true;
  });
  return found;
}

}  // namespace osif
