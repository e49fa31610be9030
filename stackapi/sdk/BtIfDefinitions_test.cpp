// The text forms of addresses and service class identifiers.
#include "BtIfDefinitions.h"

#include <gtest/gtest.h>

namespace {

TEST(BdAddrText, BothFormsWriteSeventeenCharactersInDeliveryOrder) {
  const BD_ADDR a = {0x00, 0x0A, 0x3A, 0x58, 0xE2, 0x1F};
  char text[BD_ADDR_TEXT_LEN + 1];
  BdAddrToText(a, text);
  EXPECT_STREQ(text, "00:0A:3A:58:E2:1F");
  BdAddrToKeyText(a, text);
  EXPECT_STREQ(text, "00:0a:3a:58:e2:1f");
}

TEST(BdAddrText, ParsingTakesEitherCaseAndRefusesAnythingElse) {
  BD_ADDR a = {};
  ASSERT_TRUE(BdAddrFromText("00:0a:3A:58:e2:1F", a));
  EXPECT_EQ(a[1], 0x0A);
  EXPECT_EQ(a[5], 0x1F);
  const char* bad[] = {"", "00:0A:3A:58:E2", "00-0A-3A-58-E2-1F", "00:0A:3A:58:E2:1G", "0:0A:3A:58:E2:1F", nullptr};
  for (const char* text : bad) {
    BD_ADDR b = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(BdAddrFromText(text, b)) << (text ? text : "null");
    EXPECT_EQ(b[0], 9);  // untouched
  }
  const BD_ADDR zero = {};
  EXPECT_TRUE(BdAddrIsZero(zero));
  EXPECT_FALSE(BdAddrIsZero(a));
}

TEST(ServiceClassGuid, BaseFormAndTextForm) {
  char text[GUID_TEXT_LEN + 1];
  GuidToText(guid_SERVCLASS_OBEX_OBJECT_PUSH, text);
  EXPECT_STREQ(text, "{00001105-0000-1000-8000-00805F9B34FB}");
  UINT32 shortUuid = 0;
  EXPECT_TRUE(GuidIsBtBase(guid_SERVCLASS_HUMAN_INTERFACE, &shortUuid));
  EXPECT_EQ(shortUuid, 0x1124u);
  const GUID control = {0xBF881FCD, 0x75D9, 0x4F6F, {0x8A, 0xD0, 0x93, 0xC7, 0xB7, 0xB4, 0x2D, 0x06}};
  EXPECT_FALSE(GuidIsBtBase(control));
  GuidToText(control, text);
  EXPECT_STREQ(text, "{BF881FCD-75D9-4F6F-8AD0-93C7B7B42D06}");
}

}  // namespace
