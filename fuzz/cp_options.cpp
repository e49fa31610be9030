// LCP and IPCP option lists as a peer sends them: the walk never visits
// bytes past the list, visits options back to back from its start, and a
// reply written from them never passes its room.
#include <vector>

#include "cp_options.h"
#include "fuzz_support.h"

using namespace nemora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  std::vector<uint8_t> room(in.Byte());
  const auto options = in.Rest();
  CpWriter reply(room);
  size_t next = 0;
  const bool whole = ForEachCpOption(options, [&](const CpOptionView& o) {
    FUZZ_CHECK(o.whole.data() == options.data() + next);
    FUZZ_CHECK(o.whole.size() >= 2 && o.whole.size() <= options.size() - next);
    next += o.whole.size();
    reply.Put(o.whole);
  });
  FUZZ_CHECK(!whole || next == options.size());
  FUZZ_CHECK(whole == CpOptionsWellFormed(options));
  FUZZ_CHECK(reply.size() <= room.size());
  return 0;
}
