// The HID bridge's reading of a peer's HID record: the control and
// interrupt PSMs from the protocol lists, and the HID attributes (release,
// parser, subclass, country, virtual cable, report descriptor, language
// base) from what the SDK flattened.  Input: attributes of two-byte id,
// one-byte length, value, as the peer's SDP server gives them.
#include "PendryView.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One view for the whole run; only its record and attributes change.
  static CPendryView* const view = new CPendryView;
  fuzz::Input in(data, size);
  const auto attributes = fuzz::Attributes(in);
  view->m_DiscoveryRecs[0].SetAttributes(attributes);
  view->m_HidAttr = {};
  (void)view->ReadPeerPsms();
  view->ReadHidAttributes();
  FUZZ_CHECK(view->m_HidAttr.descriptorLength >= 0 &&
             view->m_HidAttr.descriptorLength <= static_cast<int>(sizeof(view->m_HidAttr.descriptor)));
  return 0;
}
