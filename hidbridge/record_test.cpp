// The published HID record, byte for byte; the PSM registrations; the
// record read back as another copy reads it; and the HID attributes of a
// peer.
#include <map>

#include "HidServiceRecord.h"
#include "bytes.h"
#include "sdp_element.h"
#include "sdp_record.h"
#include "test_fixture.h"

namespace {

using namespace hidtest;
using btworld::FromHex;
using btworld::ToHex;
namespace sdp = btworld::sdp;

const btworld::sdp::Record* FindHidRecord(const std::vector<sdp::Record>& records) {
  for (const auto& r : records)
    if (r.HasClass(btworld::BaseUuid(0x1124))) return &r;
  return nullptr;
}

class Published : public Computer {
 protected:
  void SetUp() override {
    Computer::SetUp();
    ASSERT_TRUE(program_.Start()) << Screen();
  }
  void TearDown() override {
    program_.Stop();
    Computer::TearDown();
  }
  Program program_;
};

TEST_F(Published, RecordHoldsEveryAttributeByteForByte) {
  const auto records = btworld::World::Get().LocalRecords();
  const sdp::Record* hid = FindHidRecord(records);
  ASSERT_NE(hid, nullptr);
  const std::string descriptor =
      "05 01 09 02 A1 01 09 01 A1 00 05 01 09 30 09 31 15 81 25 7F 75 08 95 02 81 06 C0 05 09 19 01 29 03 15 00 25 "
      "01 95 03 75 01 81 02 95 01 75 05 81 03 C0";
  const std::map<uint16_t, std::string> expected = {
      {0x0001, "35 03 19 11 24"},
      {0x0004, "35 0D 35 06 19 01 00 09 10 11 35 03 19 00 11"},  // the replaced list names 0x1011
      {0x0005, "35 03 19 10 02"},
      {0x0009, "35 08 35 06 19 11 24 09 01 00"},
      {0x000D, "35 0D 35 06 19 01 00 09 10 13 35 03 19 00 11"},
      {0x0100, "25 15 " + ToHex(btworld::Bytes{'V', 'u', 'r', 'i', 'v', 'i', 'd', 'i', 'r', ' ', 'U', 'Z', 'O', ' ',
                                               'Z', 'u', 'z', 'a', 'z', 'i', 'r'})},
      {0x0200, "09 01 00"},
      {0x0204, "28 01"},
      {0x0205, "28 01"},
      {0x0206, "35 38 35 36 08 21 25 32 " + descriptor},
      {0x020B, "35 0D 35 07 08 00 08 01 09 00 03 35 02 08 01"},
  };
  for (const auto& [id, hex] : expected) {
    const auto it = hid->attributes.find(id);
    ASSERT_NE(it, hid->attributes.end()) << std::hex << id;
    EXPECT_EQ(ToHex(it->second), ToHex(FromHex(hex))) << "attribute 0x" << std::hex << id;
  }
  for (const auto& [id, value] : hid->attributes)
    EXPECT_TRUE(id == 0x0000 || expected.count(id)) << "unexpected attribute 0x" << std::hex << id;
}

TEST_F(Published, BothPsmsAreRegisteredAsServersUnderOneSecurityName) {
  std::map<uint16_t, btworld::World::Registration> byPsm;
  for (const auto& r : btworld::World::Get().Registrations()) byPsm[r.psm] = r;
  for (uint16_t psm : {hidrecord::kControlPsm, hidrecord::kInterruptPsm}) {
    ASSERT_TRUE(byPsm.count(psm)) << psm;
    EXPECT_TRUE(byPsm[psm].registered);
    EXPECT_EQ(byPsm[psm].securityName, "BT_HID Device Control");
    // Only a paired peer on an encrypted link may connect, either way.
    EXPECT_EQ(byPsm[psm].securityLevel,
              BTM_SEC_IN_AUTHENTICATE | BTM_SEC_IN_ENCRYPT | BTM_SEC_OUT_AUTHENTICATE | BTM_SEC_OUT_ENCRYPT);
    EXPECT_TRUE(byPsm[psm].server);
  }
}

TEST_F(Published, ReadBackByAnotherCopyYieldsBothPsmsAndTheHidAttributes) {
  // What a client copy receives from this one's SDP server.
  const auto records = btworld::World::Get().QueryLocalRecords({btworld::BaseUuid(0x1124)});
  const sdp::Record* hid = FindHidRecord(records);
  ASSERT_NE(hid, nullptr);
  CPendryView* view = program_.View();
  view->m_DiscoveryRecs[0].SetAttributes({hid->attributes.begin(), hid->attributes.end()});
  view->m_HidAttr.reconnectInitiate = FALSE;
  ASSERT_TRUE(view->ReadPeerPsms());
  EXPECT_EQ(view->m_nRemoteControlPsm, 0x1011);
  EXPECT_EQ(view->m_nRemoteInterruptPsm, 0x1013);
  view->ReadHidAttributes();
  EXPECT_TRUE(view->m_HidAttr.virtualCable);
  EXPECT_TRUE(view->m_HidAttr.reconnectInitiate);
  EXPECT_EQ(view->m_HidAttr.releaseNumber, 0x0100);
  ASSERT_EQ(view->m_HidAttr.descriptorLength, 50);
  EXPECT_EQ(ToHex({view->m_HidAttr.descriptor, 50}), ToHex({hidrecord::kReportDescriptor, 50}));
}

TEST_F(Published, PeerAttributesFollowTheVirtualCableAndFitTheirBuffers) {
  CPendryView* view = program_.View();
  std::vector<sdp::Element> languages;
  languages.push_back(sdp::Uint16(0x656E));  // "en"
  for (uint32_t i = 0; i < 15; ++i) languages.push_back(sdp::Uint32(0x01020304 + i));  // 62 bytes in all
  languages.push_back(sdp::Uint32(0xA1B2C3D4));  // only its first two bytes fit
  view->m_DiscoveryRecs[0].SetAttributes({
      {0x0201, sdp::Encode(sdp::Uint16(0x0111))},
      {0x0202, sdp::Encode(sdp::Uint8(0x40))},
      {0x0203, sdp::Encode(sdp::Uint8(0x21))},
      {0x0204, sdp::Encode(sdp::Bool(false))},
      {0x0205, sdp::Encode(sdp::Bool(false))},
      {0x0207, sdp::Encode(sdp::Seq(languages))},
  });
  view->m_HidAttr.reconnectInitiate = TRUE;
  view->m_HidAttr.releaseNumber = 0x0777;
  EXPECT_FALSE(view->ReadPeerPsms());  // no protocol lists at all
  view->ReadHidAttributes();
  const hidrecord::HidAttributes& a = view->m_HidAttr;
  EXPECT_EQ(a.releaseNumber, 0x0777);  // absent: left as it was
  EXPECT_EQ(a.parserVersion, 0x0111);
  EXPECT_EQ(a.deviceSubclass, 0x40);
  EXPECT_EQ(a.countryCode, 0x21);
  EXPECT_FALSE(a.virtualCable);
  EXPECT_TRUE(a.reconnectInitiate);  // only read with a virtual cable
  ASSERT_EQ(a.languageLength, 64);
  EXPECT_EQ(a.language[0], 0x65);
  EXPECT_EQ(a.language[1], 0x6E);
  EXPECT_EQ(ToHex({a.language + 58, 6}), "01 02 03 12 A1 B2");
}

}  // namespace

namespace {

// Whatever a peer's record holds, the readers stay within their buffers:
// the same hostile value stands for every attribute they read.
TEST(HidAttributeReader, HostileValuesFitTheirBuffers) {
  std::vector<sdp::Element> many;
  for (int i = 0; i < 40; ++i) many.push_back(sdp::Uint8(static_cast<uint8_t>(i)));  // past 20 elements
  sdp::Element nested = sdp::Uint16(0x1011);
  for (int i = 0; i < 30; ++i) nested = sdp::Seq({nested});
  struct Case {
    const char* what;
    btworld::Bytes value;
    int descriptorLength, languageLength;
  };
  const Case cases[] = {
      {"a 1000-byte descriptor string", sdp::Encode(sdp::Seq({sdp::Uint8(0x21), sdp::Text(std::string(1000, 'x'))})), 256,
       64},
      {"forty elements", sdp::Encode(sdp::Seq(many)), 1, 20},
      {"thirty nested sequences", sdp::Encode(nested), 0, 2},
      {"an empty sequence", sdp::Encode(sdp::Seq({})), 0, 0},
      {"a truncated element", FromHex("35 10 08 21"), 0, 0},
      {"nothing", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const hidrecord::HidAttributes a = hidrecord::ReadHidAttributes(c.value);
    EXPECT_EQ(a.descriptorLength, c.descriptorLength);
    EXPECT_EQ(a.languageLength, c.languageLength);
  }
}

}  // namespace
