// Publishing records with CSdpService: the HID bridge's record read back as
// a peer reads it, replacement of an attribute added twice, removal with
// the object, and refusal of values that are not well-formed.
#include <gtest/gtest.h>

#include "bytes.h"
#include "sdk_test_support.h"
#include "sdp_record.h"

using namespace sdktest;
using btworld::FromHex;
using btworld::ToHex;
using btworld::World;
namespace sdp = btworld::sdp;

namespace {

std::string AttributeHex(const sdp::Record& r, uint16_t id) {
  auto it = r.attributes.find(id);
  return it == r.attributes.end() ? "absent" : ToHex(it->second);
}

SDP_RETURN_CODE AddHex(CSdpService& s, UINT16 id, UINT8 type, const char* hex) {
  const btworld::Bytes b = FromHex(hex);
  return s.AddAttribute(id, type, static_cast<UINT32>(b.size()), b.data());
}

TEST(SdpService, TheHidBridgeRecordReadsBackWithItsOwnPsmsAndBytes) {
  CSdpService svc;
  const UINT8 one = 1;
  ASSERT_EQ(svc.AddServiceClassIdList(1, &guid_SERVCLASS_HUMAN_INTERFACE), SDP_OK);
  ASSERT_EQ(svc.AddServiceName("Vurividir UZO Zuzazir"), SDP_OK);
  ASSERT_EQ(svc.AddL2CapProtocolDescriptor(0x1005), SDP_OK);
  ASSERT_EQ(svc.AddProfileDescriptorList(&guid_SERVCLASS_HUMAN_INTERFACE, 0x0100), SDP_OK);
  ASSERT_EQ(svc.AddAttribute(0x0204, BOOLEAN_DESC_TYPE, 1, &one), SDP_OK);
  ASSERT_EQ(AddHex(svc, 0x0200, UINT_DESC_TYPE, "01 00"), SDP_OK);
  ASSERT_EQ(AddHex(svc, 0x020B, DATA_ELE_SEQ_DESC_TYPE, "35 07 08 00 08 01 09 00 03 35 02 08 01"), SDP_OK);
  ASSERT_EQ(AddHex(svc, 0x0004, DATA_ELE_SEQ_DESC_TYPE, "35 06 19 01 00 09 10 11 35 03 19 00 11"), SDP_OK);
  ASSERT_EQ(AddHex(svc, 0x000D, DATA_ELE_SEQ_DESC_TYPE, "35 06 19 01 00 09 10 13 35 03 19 00 11"), SDP_OK);
  ASSERT_EQ(svc.MakePublicBrowseable(), SDP_OK);

  auto records = World::Get().QueryLocalRecords({btworld::BaseUuid(0x1124)});
  ASSERT_EQ(records.size(), 1u);
  const sdp::Record& r = records[0];
  EXPECT_EQ(r.handle, svc.GetRecordHandle());
  EXPECT_EQ(AttributeHex(r, 0x0001), "35 03 19 11 24");
  EXPECT_EQ(AttributeHex(r, 0x0100), ToHex(sdp::Encode(sdp::Text("Vurividir UZO Zuzazir"))));
  EXPECT_EQ(AttributeHex(r, 0x0004), "35 0D 35 06 19 01 00 09 10 11 35 03 19 00 11");
  EXPECT_EQ(AttributeHex(r, 0x000D), "35 0D 35 06 19 01 00 09 10 13 35 03 19 00 11");
  EXPECT_EQ(AttributeHex(r, 0x0009), "35 08 35 06 19 11 24 09 01 00");
  EXPECT_EQ(AttributeHex(r, 0x0204), "28 01");
  EXPECT_EQ(AttributeHex(r, 0x0200), "09 01 00");
  EXPECT_EQ(AttributeHex(r, 0x020B), "35 0D 35 07 08 00 08 01 09 00 03 35 02 08 01");
  EXPECT_EQ(AttributeHex(r, 0x0005), "35 03 19 10 02");
}

TEST(SdpService, DestroyingTheObjectRemovesTheRecord) {
  {
    CSdpService svc;
    ASSERT_EQ(svc.AddServiceName("Short lived"), SDP_OK);
    EXPECT_EQ(World::Get().LocalRecords().size(), 1u);
  }
  EXPECT_TRUE(World::Get().LocalRecords().empty());
}

TEST(SdpService, MalformedValuesAreRefusedAndLeaveTheRecordAsItWas) {
  CSdpService svc;
  ASSERT_EQ(AddHex(svc, 0x0300, UINT_DESC_TYPE, "12 34"), SDP_OK);
  struct Case {
    UINT8 type;
    const char* hex;
  } cases[] = {
      {UINT_DESC_TYPE, "12 34 56"},            // no 3-byte integers
      {UUID_DESC_TYPE, "11"},                  // nor 1-byte UUIDs
      {BOOLEAN_DESC_TYPE, "01 01"},            // a boolean is one byte
      {DATA_ELE_SEQ_DESC_TYPE, "35 06 19 01"}, // the inner sequence runs past the end
      {DATA_ELE_SEQ_DESC_TYPE, "0F"},          // no such size form
      {9, "00"},                               // no such type
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddHex(svc, 0x0300, c.type, c.hex), SDP_INVALID_PARAMETERS) << c.hex;
  }
  auto records = World::Get().LocalRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(AttributeHex(records[0], 0x0300), "09 12 34");
}

TEST(SdpService, AFailingServerRefusesTheRecord) {
  World::Get().SetLocalFault(btworld::Step::add_record, btworld::Behavior::fail);
  CSdpService svc;
  EXPECT_EQ(svc.GetRecordHandle(), 0u);
  EXPECT_NE(svc.AddServiceName("Nothing"), SDP_OK);
}

}  // namespace
