// vCard 2.1, vCalendar 1.0 and vMessage 1.1 documents assembled from the
// object records, and documents of files (vCard 2.1 and 3.0, vCalendar 1.0
// and iCalendar 2.0, vMessage 1.1) read back into records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osif.h"
#include "record_buffer.h"

namespace notessync {

std::string ContactToVCard(const tOSIF_Contact& record);
std::string CalendarToVCalendar(const tOSIF_Calendar& record);
std::string MessageToVMessage(const tOSIF_Message& record);

// One document of a file (for a calendar: one event or to-do), or the
// reason it was refused.
struct ReadDocument {
  size_t line = 0;     // where the document begins, or where it went wrong
  std::string error;   // empty when `record` holds the document
  std::optional<RecordBuffer> record;
};

// Every document of `text` for `store`, in file order.  Each bad document
// is refused on its own, with the line and the reason; a text without any
// document is one refusal.
std::vector<ReadDocument> ReadDocuments(tOSIF_STOREID store, std::string_view text);

// The file extension of a store's documents: "vcf", "vcs" or "vmg".
const char* FileExtension(tOSIF_STOREID store);

}  // namespace notessync
