// vCard, vCalendar and vMessage documents as another program writes them,
// read into the object records (the first byte picks the store).  Every
// record that was read is written out again as a document that reads.
#include <string>
#include <string_view>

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
  fuzz::Input in(data, size);
  static constexpr tOSIF_STOREID kStores[] = {OSIF_STORE_PB, OSIF_STORE_CAL, OSIF_STORE_MSG_IN};
  const tOSIF_STOREID store = kStores[in.Byte() % 3];
  const auto rest = in.Rest();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  for (auto& document : notessync::ReadDocuments(store, text)) {
    if (!document.record) continue;
    const std::string again = Write(*document.record);
    bool reread = false;
    for (auto& second : notessync::ReadDocuments(store, again)) reread |= second.record.has_value();
    FUZZ_CHECK(reread);
  }
  return 0;
}
