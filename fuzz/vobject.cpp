// vCard, vCalendar and vMessage documents as another program writes them,
// read into the object records (the first byte picks the reader).  A
// record that was read is written out again as a document that reads.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "vobject_text.h"

namespace {

template <typename Record>
std::unique_ptr<Record> Zeroed() {
  auto r = std::make_unique<Record>();
  std::memset(r.get(), 0, sizeof(Record));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t kind = in.Byte() % 3;
  const auto rest = in.Rest();
  const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());
  std::string error;
  if (kind == 0) {
    auto record = Zeroed<tOSIF_Contact>();
    if (notessync::VCardToContact(text, *record, error)) {
      auto again = Zeroed<tOSIF_Contact>();
      FUZZ_CHECK(notessync::VCardToContact(notessync::ContactToVCard(*record), *again, error));
    }
  } else if (kind == 1) {
    auto record = Zeroed<tOSIF_Calendar>();
    if (notessync::VCalendarToCalendar(text, *record, error)) {
      auto again = Zeroed<tOSIF_Calendar>();
      FUZZ_CHECK(notessync::VCalendarToCalendar(notessync::CalendarToVCalendar(*record), *again, error));
    }
  } else {
    auto record = Zeroed<tOSIF_Message>();
    if (notessync::VMessageToMessage(text, *record, error)) {
      auto again = Zeroed<tOSIF_Message>();
      FUZZ_CHECK(notessync::VMessageToMessage(notessync::MessageToVMessage(*record), *again, error));
      std::free(again->body);
    }
    std::free(record->body);
  }
  return 0;
}
