// SDP data elements: round trips of every type and size form, byte strings
// checked by hand, and the malformed input the decoder must refuse.
#include "sdp_element.h"

#include <gtest/gtest.h>

namespace btworld::sdp {
namespace {

struct HandCase {
  const char* what;
  Element element;
  const char* hex;
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.what; }

class HandEncoded : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandEncoded, EncodesToTheBytesAndDecodesBack) {
  const HandCase& c = GetParam();
  const Bytes bytes = Encode(c.element);
  EXPECT_EQ(ToHex(bytes), c.hex);
  auto back = DecodeAll(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c.element);
  EXPECT_EQ(Encode(*back), bytes);
}

Element WithSize(Element e, int index) {
  e.sizeIndex = index;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HandEncoded,
    ::testing::Values(
        HandCase{"nil", Nil(), "00"},
        HandCase{"uint8", Uint8(0x21), "08 21"},
        HandCase{"uint16", Uint16(0x1011), "09 10 11"},
        HandCase{"uint32", Uint32(0x00010000), "0A 00 01 00 00"},
        HandCase{"uint64", Uint64(0x0102030405060708ull), "0B 01 02 03 04 05 06 07 08"},
        HandCase{"sint8", Sint8(-127), "10 81"},
        HandCase{"sint16", Sint16(-2), "11 FF FE"},
        HandCase{"sint32", Sint32(-1), "12 FF FF FF FF"},
        HandCase{"uuid16", Uuid16(0x1124), "19 11 24"},
        HandCase{"uuid32", Uuid32(0x00011124), "1A 00 01 11 24"},
        HandCase{"uuid128", Uuid128(BaseUuid(0x1105)),
                 "1C 00 00 11 05 00 00 10 00 80 00 00 80 5F 9B 34 FB"},
        HandCase{"text", Text("OBEX"), "25 04 4F 42 45 58"},
        HandCase{"text with a 16-bit length", WithSize(Text("ab"), 6), "26 00 02 61 62"},
        HandCase{"text with a 32-bit length", WithSize(Text("ab"), 7), "27 00 00 00 02 61 62"},
        HandCase{"url", Url("x"), "45 01 78"},
        HandCase{"bool", Bool(true), "28 01"},
        HandCase{"empty sequence", Seq({}), "35 00"},
        HandCase{"alternative", Alt({Uint8(1), Uint8(2)}), "3D 04 08 01 08 02"},
        HandCase{"sequence with a 16-bit length", WithSize(Seq({Uint8(1)}), 6), "36 00 02 08 01"},
        // The HID bridge's protocol descriptor list, as it publishes it.
        HandCase{"HID protocol descriptor list",
                 Seq({Seq({Uuid16(0x0100), Uint16(0x1011)}), Seq({Uuid16(0x0011)})}),
                 "35 0D 35 06 19 01 00 09 10 11 35 03 19 00 11"},
        HandCase{"HID attribute 0x020B", Seq({Seq({Uint8(0), Uint8(1), Uint16(3)}), Seq({Uint8(1)})}),
                 "35 0D 35 07 08 00 08 01 09 00 03 35 02 08 01"}));

TEST(SdpElement, LongContentTakesTheWiderLengthForms) {
  const Element e = Text(std::string(300, 'a'));
  const Bytes b = Encode(e);
  EXPECT_EQ(ToHex(ByteView(b).first(3)), "26 01 2C");
  EXPECT_EQ(b.size(), 303u);
  Element big = Seq({});
  for (int i = 0; i < 30000; ++i) big.children.push_back(Uint8(1));  // 60000 bytes of content
  Element bigger = Seq({big, big});
  const Bytes bb = Encode(bigger);
  EXPECT_EQ(ToHex(ByteView(bb).first(5)), "37 00 01 D4 C6");
  auto back = DecodeAll(bb);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->children.size(), 2u);
  EXPECT_EQ(back->children[1].children.size(), 30000u);
}

TEST(SdpElement, MalformedInputIsRefused) {
  const char* cases[] = {
      "",                    // nothing
      "01",                  // nil with a size
      "0D 00",               // integer with a length byte form
      "18 01",               // 1-byte UUID
      "29 00 01",            // 2-byte boolean
      "20 41",               // text with a fixed size form
      "25 05 41 42",         // text shorter than its length
      "35 03 19 01",         // sequence holding a cut UUID
      "36 00",               // 16-bit length cut short
      "48 00",               // type 9
      "35 02 08 01 08",      // trailing byte after the element (DecodeAll)
  };
  for (const char* hex : cases) EXPECT_FALSE(DecodeAll(FromHex(hex))) << hex;
  // Nesting without end.
  Bytes deep;
  for (int i = 0; i < 40; ++i) deep.insert(deep.begin(), {0x35, static_cast<uint8_t>(deep.size())});
  EXPECT_FALSE(DecodeAll(deep));
}

TEST(SdpElement, UuidsMatchAcrossTheirSizes) {
  const Element list = Seq({Seq({Uuid128(BaseUuid(0x0100)), Uint16(3)}), Seq({Uuid32(0x0008)})});
  EXPECT_TRUE(ContainsUuid(list, BaseUuid(0x0100)));
  EXPECT_TRUE(ContainsUuid(list, BaseUuid(0x0008)));
  EXPECT_FALSE(ContainsUuid(list, BaseUuid(0x0003)));  // the integer 3 is no UUID
  EXPECT_EQ(ShortUuid(BaseUuid(0x1105)), 0x1105);
  Uuid custom = BaseUuid(0x1105);
  custom[15] ^= 1;
  EXPECT_EQ(ShortUuid(custom), -1);
}

}  // namespace
}  // namespace btworld::sdp
