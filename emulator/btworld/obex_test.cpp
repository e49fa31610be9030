// OBEX packets: headers of every form, the CONNECT and SETPATH fields, and
// malformed packets.
#include "obex.h"

#include <gtest/gtest.h>

namespace btworld::obex {
namespace {

TEST(Obex, APutPacketEncodesItsHeadersByForm) {
  Packet p;
  p.code = kPut | kFinal;
  p.AddU32(kHeaderConnectionId, 1);
  p.AddText(kHeaderName, u"a.txt");
  p.AddU32(kHeaderLength, 3);
  p.AddBytes(kHeaderEndOfBody, FromHex("41 42 43"));
  const Bytes b = Encode(p);
  EXPECT_EQ(ToHex(b),
            "82 00 22 CB 00 00 00 01 01 00 0F 00 61 00 2E 00 74 00 78 00 74 00 00 C3 00 00 00 03 49 00 06 41 42 43");
  auto back = Decode(b);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->headers, p.headers);
  EXPECT_EQ(*back->Text(kHeaderName), u"a.txt");
  EXPECT_EQ(*back->U32(kHeaderLength), 3u);
}

TEST(Obex, ConnectAndSetPathCarryTheirFields) {
  Packet c;
  c.code = kConnect;
  c.maxPacket = 672;
  c.AddBytes(kHeaderTarget, kFolderBrowsingUuid);
  const Bytes b = Encode(c, true);
  EXPECT_EQ(ToHex(ByteView(b).first(10)), "80 00 1A 10 00 02 A0 46 00 13");
  auto back = Decode(b, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->maxPacket, 672);
  EXPECT_EQ(back->Find(kHeaderTarget)->value, kFolderBrowsingUuid);

  Packet s;
  s.code = kSetPath;
  s.setPathFlags = kSetPathBackup | kSetPathDontCreate;
  EXPECT_EQ(ToHex(Encode(s)), "85 00 05 03 00");
  EXPECT_EQ(Decode(Encode(s))->setPathFlags, 3);
}

TEST(Obex, MalformedPacketsAreRefused) {
  const char* cases[] = {
      "82 00",                 // short
      "82 00 05 01 00",        // length disagrees with the bytes
      "82 00 06 01 00 02",     // text header shorter than its own header
      "82 00 07 48 00 09 41",  // body header runs past the end
      "82 00 05 C3 00",        // 4-byte header cut
      "80 00 05 10 00",        // CONNECT without its fields (decoded as one)
  };
  for (const char* hex : cases) {
    const Bytes b = FromHex(hex);
    EXPECT_FALSE(Decode(b, b[0] == kConnect)) << hex;
  }
}

TEST(Obex, NamesConvertBetweenUtf8AndUtf16) {
  const std::string name = "caf\xC3\xA9 \xF0\x9F\x98\x80.txt";
  const std::u16string wide = Utf8ToUtf16(name);
  EXPECT_EQ(wide.size(), 11u);  // the emoji takes a surrogate pair
  EXPECT_EQ(Utf16ToUtf8(wide), name);
}

}  // namespace
}  // namespace btworld::obex
