// vCard 2.1, vCalendar 1.0 and vMessage 1.1 documents assembled from the
// object records, and read back into records.
#pragma once

#include <string>

#include "osif.h"

namespace notessync {

std::string ContactToVCard(const tOSIF_Contact& record);
std::string CalendarToVCalendar(const tOSIF_Calendar& record);
std::string MessageToVMessage(const tOSIF_Message& record);

// Fill a zero-filled record from a document; false (and `error`) when the
// text is not such a document.  A message body is malloc'ed.
bool VCardToContact(const std::string& text, tOSIF_Contact& record, std::string& error);
bool VCalendarToCalendar(const std::string& text, tOSIF_Calendar& record, std::string& error);
bool VMessageToMessage(const std::string& text, tOSIF_Message& record, std::string& error);

// The file extension of a store's documents: "vcf", "vcs" or "vmg".
const char* FileExtension(tOSIF_STOREID store);

}  // namespace notessync
