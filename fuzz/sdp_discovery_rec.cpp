// A discovered record as the SDK hands it to a program: attribute values
// from the peer, flattened into numbered elements by FindAttribute (what a
// program's attribute reader takes) and searched for the RFCOMM channel
// and the L2CAP PSM.  Input: the record's attributes (fuzz::Attributes).
#include "SdpDiscoveryRec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const auto attributes = fuzz::Attributes(in);
  CSdpDiscoveryRec rec;
  rec.SetAttributes(attributes);
  SDP_DISC_ATTTR_VAL value;
  for (const auto& [id, bytes] : attributes)
    if (rec.FindAttribute(id, &value)) {
      FUZZ_CHECK(value.num_elem >= 0 && value.num_elem <= MAX_SEQ_ENTRIES);
      for (int i = 0; i < value.num_elem; ++i) FUZZ_CHECK(value.elem[i].len >= 0 && value.elem[i].len <= MAX_ATTR_LEN);
    }
  UINT8 scn = 0;
  UINT16 psm = 0;
  (void)rec.FindRFCommScn(&scn);
  (void)rec.FindL2CapPsm(&psm);
  return 0;
}
