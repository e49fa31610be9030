// Escaping into record fields, components and bounded tokens.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "escaped_text.h"

namespace {

TEST(AppendValue, EscapesAndSeparates) {
  char field[100] = {};
  osif_AppendValue(field, "x;y", sizeof field, true);
  EXPECT_STREQ(field, "x\\;y;");
  char note[100] = {};
  osif_AppendValue(note, "a;b\\c\r\nd", sizeof note, false);
  EXPECT_STREQ(note, "a\\;b\\\\c=0D=0A=\nd");
}

TEST(AppendValue, NeverExceedsTheField) {
  char field[255] = {};
  const std::string text(300, 'a');
  osif_AppendValue(field, text.c_str(), sizeof field, false);
  EXPECT_EQ(std::strlen(field), 254u);
  osif_AppendValue(field, "more", sizeof field, true);  // full: nothing, not even the separator
  EXPECT_EQ(std::strlen(field), 254u);
  char small[6] = "abc";
  osif_AppendValue(small, "xyz", sizeof small, true);  // room for one byte and the ";"
  EXPECT_STREQ(small, "abcx;");
  char tight[6] = "abcd";
  osif_AppendValue(tight, "x", sizeof tight, true);  // two free bytes: the separator only
  EXPECT_STREQ(tight, "abcd;");
  char full[6] = "abcde";
  osif_AppendValue(full, "x", sizeof full, true);
  EXPECT_STREQ(full, "abcde");
  char utf8[5] = "ab";
  osif_AppendValue(utf8, "\xC3\xA9", sizeof utf8, true);  // "é" needs two bytes, only one is free
  EXPECT_STREQ(utf8, "ab;");
}

std::vector<std::string> Components(const char* text, int count) {
  std::vector<std::string> out;
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    std::string c;
    p = osif_NextComponent(p, c);
    out.push_back(c);
  }
  return out;
}

TEST(NextComponent, WalksStructuredValues) {
  EXPECT_EQ(Components("Doe;John;;;", 6), (std::vector<std::string>{"Doe", "John", "", "", "", ""}));
  EXPECT_EQ(Components("a\\\\;b", 2), (std::vector<std::string>{"a\\", "b"}));
  EXPECT_EQ(Components("a\\;b", 1), (std::vector<std::string>{"a;b"}));
  EXPECT_EQ(Components("a\\b", 1), (std::vector<std::string>{"a\\b"}));  // a lone backslash stays
  // Back from a record: the break returns, the soft line break stays.
  EXPECT_EQ(Components("a\\;b\\\\c=0D=0A=\nd", 1), (std::vector<std::string>{"a;b\\c\r\n=\nd"}));
}

TEST(CopyToken, StopsAndBounds) {
  char out[17];
  const char* line = "20020619T162118Z:abc";
  const char* stop = osif_CopyToken(out, sizeof out, line, ":");
  EXPECT_STREQ(out, "20020619T162118Z");
  EXPECT_EQ(*stop, ':');
  char small[4];
  stop = osif_CopyToken(small, sizeof small, "abcdef|g", "|");
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(*stop, '|');
  stop = osif_CopyToken(small, sizeof small, "a\\;b", "|;");
  EXPECT_STREQ(small, "a;b");
  EXPECT_EQ(*stop, '\0');
}

}  // namespace
