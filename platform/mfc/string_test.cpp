// CString and CStringList as the suite's programs use them.
#include <cstring>

#include <gtest/gtest.h>

#include "afxwin.h"

namespace {

TEST(CString, SearchesAndCutsByteOffsets) {
  const CString s("addr:00:11:22:33:44:55");
  EXPECT_EQ(s.Find(':'), 4);
  EXPECT_EQ(s.Find(':', 5), 7);
  EXPECT_EQ(s.Find("22"), 11);
  EXPECT_EQ(s.Find("zz"), -1);
  EXPECT_EQ(s.Find(':', 99), -1);
  EXPECT_EQ(s.ReverseFind(':'), 19);
  EXPECT_STREQ(s.Left(4), "addr");
  EXPECT_STREQ(s.Mid(5, 2), "00");
  EXPECT_STREQ(s.Mid(20), "55");
  EXPECT_STREQ(s.Right(2), "55");
  // Out-of-range cuts clamp instead of failing.
  EXPECT_STREQ(s.Mid(30), "");
  EXPECT_STREQ(s.Left(-1), "");
  EXPECT_STREQ(s.Mid(-3, 4), "addr");
}

TEST(CString, ReplacesAndChangesCase) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    int count;
    const char* result;
  };
  const Case cases[] = {
      {"a.b.c", ".", "::", 2, "a::b::c"},
      {"aaa", "aa", "b", 1, "ba"},
      {"abc", "x", "y", 0, "abc"},
      {"abc", "", "y", 0, "abc"},
      {"a b", " ", "", 1, "ab"},
  };
  for (const Case& c : cases) {
    CString s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
    EXPECT_STREQ(s, c.result) << c.text;
  }
  CString name("Ger\xC3\xA4t Name");
  name.MakeUpper();
  EXPECT_STREQ(name, "GER\xC3\xA4T NAME");  // only ASCII letters change in UTF-8 text
  name.MakeLower();
  EXPECT_STREQ(name, "ger\xC3\xA4t name");
}

TEST(CString, FormatsAndCompares) {
  CString s;
  s.Format("%02X:%02X %s %d", 0xAB, 0x01, "dev", -5);
  EXPECT_STREQ(s, "AB:01 dev -5");
  s.AppendFormat("+%u", 7u);
  EXPECT_STREQ(s, "AB:01 dev -5+7");
  const std::string longText(5000, 'x');
  s.Format("%s", longText.c_str());
  EXPECT_EQ(s.GetLength(), 5000);

  EXPECT_TRUE(CString("Serial") == "Serial");
  EXPECT_TRUE(CString("Serial") != "serial");
  EXPECT_EQ(CString("Serial").CompareNoCase("SERIAL"), 0);
  EXPECT_LT(CString("a").Compare("b"), 0);
  EXPECT_STREQ(CString("a") + "b" + CString("c") + 'd', "abcd");
}

TEST(CString, BufferAndTrim) {
  CString s;
  LPSTR buffer = s.GetBuffer(16);
  std::strcpy(buffer, "  padded  ");
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 10);
  EXPECT_STREQ(s.Trim(), "padded");
  s = "xxabcxx";
  EXPECT_STREQ(s.TrimLeft('x').TrimRight('x'), "abc");
}

TEST(CString, LoadStringReadsTheCurrentResourceModule) {
  // A library loaded by name brings its own string table; the program's
  // strings come back when the handle is restored.
  HMODULE library = LoadLibraryA("ResourcesModule.dll");
  ASSERT_NE(library, nullptr);
  const HINSTANCE program = AfxGetResourceHandle();
  CString s;
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(library));
  EXPECT_TRUE(s.LoadString(1));
  EXPECT_STREQ(s, "library string");
  EXPECT_FALSE(s.LoadString(61448));
  EXPECT_TRUE(s.IsEmpty());
  AfxSetResourceHandle(program);
  EXPECT_TRUE(s.LoadString(61450));
  EXPECT_STREQ(s, "Acts as server.");
  FreeLibrary(library);
}

TEST(CStringList, KeepsOrderAndWalksByPosition) {
  CStringList files;
  files.AddTail("b.txt");
  files.AddTail("c.txt");
  files.AddHead("a.txt");
  ASSERT_EQ(files.GetCount(), 3);
  std::vector<std::string> seen;
  for (POSITION pos = files.GetHeadPosition(); pos;) seen.push_back(files.GetNext(pos).GetString());
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

  POSITION b = files.Find("b.txt");
  ASSERT_NE(b, nullptr);
  files.InsertAfter(b, "b2.txt");
  files.RemoveAt(b);
  EXPECT_STREQ(files.GetAt(files.FindIndex(1)), "b2.txt");
  EXPECT_EQ(files.Find("b.txt"), nullptr);
  EXPECT_STREQ(files.RemoveTail(), "c.txt");
  EXPECT_STREQ(files.RemoveHead(), "a.txt");
  EXPECT_STREQ(files.GetHead(), "b2.txt");
  EXPECT_STREQ(files.GetTail(), "b2.txt");
  files.RemoveAll();
  EXPECT_TRUE(files.IsEmpty());
  EXPECT_EQ(files.GetHeadPosition(), nullptr);
}

TEST(CStringList, ReleasesALongListWithoutRecursing) {
  CStringList list;
  for (int i = 0; i < 200000; ++i) list.AddTail("x");
  EXPECT_EQ(list.GetCount(), 200000);
}

}  // namespace
