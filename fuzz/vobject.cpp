// Files of vCard, vCalendar and vMessage documents as other programs write
// them, read into the object records of a store (the first byte picks it),
// and each content line as the readers see it.  A record that was read is
// written out again as a document that reads.
#include <string>
#include <string_view>

#include "content_lines.h"
#include "fuzz_support.h"
#include "vobject_text.h"

namespace {

std::string Write(notessync::RecordBuffer& record) {
  switch (record.Store()) {
    case OSIF_STORE_PB: return notessync::ContactToVCard(record.Contact());
    case OSIF_STORE_CAL: return notessync::CalendarToVCalendar(record.Calendar());
    default: return notessync::MessageToVMessage(record.Message());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr tOSIF_STOREID kStores[] = {OSIF_STORE_PB, OSIF_STORE_CAL, OSIF_STORE_MSG_IN};
  fuzz::Input in(data, size);
  const tOSIF_STOREID store = kStores[in.Byte() % std::size(kStores)];
  const auto rest = in.Rest();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

  for (auto& document : notessync::ReadDocuments(store, text)) {
    if (!document.record) continue;
    const std::string again = Write(*document.record);
    bool read = false;
    std::string why;
    for (const auto& d : notessync::ReadDocuments(store, again)) {
      read = read || d.record.has_value();
      why += d.error;
    }
    if (!read) std::fprintf(stderr, "written:\n%s\nrefused: %s\n", again.c_str(), why.c_str());
    FUZZ_CHECK(read);
  }
  for (const auto& line : notessync::ReadContentLines(text)) {
    (void)line.Types();
    (void)line.Param("CHARSET");
  }
  return 0;
}
