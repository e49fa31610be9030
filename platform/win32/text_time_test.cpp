// Conversions between UTF-8 and UTF-16, the local/UTC file-time
// conversions under a TZ of the test's choosing, and wide paths.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "timezoneapi.h"
#include "windows.h"
#include "winnls.h"
#include "wstdio.h"

namespace {

TEST(TextConversion, RoundTripsUtf8ThroughUtf16) {
  const char* text = "Zoë 東京 \xF0\x9F\x98\x80";
  WCHAR wide[32];
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 32);
  ASSERT_GT(n, 0);
  EXPECT_EQ(wide[n - 1], u'\0');
  EXPECT_EQ(std::u16string(wide), u"Zoë 東京 \U0001F600");
  char back[32];
  const int m = WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 32, nullptr, nullptr);
  EXPECT_EQ(m, static_cast<int>(std::string(text).size()) + 1);
  EXPECT_STREQ(back, text);
}

TEST(TextConversion, SizeQueryAndShortBuffer) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
  WCHAR small[2];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, nullptr, 0), 0);
  WCHAR wide[4];
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3", 2, wide, 4), 2);
  EXPECT_EQ(wide[1], u'\xFFFD');
}

SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  return st;
}

TEST(FileTime, LocalToUtcFollowsTz) {
  struct Case {
    const char* tz;
    SYSTEMTIME local;
    SYSTEMTIME utc;
  } cases[] = {
      {"XST-2", Make(2002, 6, 19, 16, 21, 18), Make(2002, 6, 19, 14, 21, 18)},
      {"UTC0", Make(2002, 6, 19, 16, 21, 18), Make(2002, 6, 19, 16, 21, 18)},
      {"XST-2", Make(2002, 1, 1, 1, 0, 0), Make(2001, 12, 31, 23, 0, 0)},
      // Central Europe keeps summer time in June and not in January.
      {"CET-1CEST,M3.5.0,M10.5.0/3", Make(2002, 6, 19, 16, 0, 0), Make(2002, 6, 19, 14, 0, 0)},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Make(2002, 1, 19, 16, 0, 0), Make(2002, 1, 19, 15, 0, 0)},
      {"XST-2", Make(4501, 1, 1, 0, 0, 0), Make(4500, 12, 31, 22, 0, 0)},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    FILETIME local, utc, back;
    ASSERT_TRUE(SystemTimeToFileTime(&c.local, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc)) << c.tz;
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&utc, &st));
    EXPECT_EQ(st.wYear, c.utc.wYear) << c.tz;
    EXPECT_EQ(st.wMonth, c.utc.wMonth) << c.tz;
    EXPECT_EQ(st.wDay, c.utc.wDay) << c.tz;
    EXPECT_EQ(st.wHour, c.utc.wHour) << c.tz;
    EXPECT_EQ(st.wMinute, c.utc.wMinute) << c.tz;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &back));
    EXPECT_EQ(CompareFileTime(&back, &local), 0) << c.tz;
  }
}

TEST(FileTime, RejectsImpossibleDates) {
  FILETIME ft;
  SYSTEMTIME june31 = Make(2002, 6, 31, 0, 0, 0);
  EXPECT_FALSE(SystemTimeToFileTime(&june31, &ft));
  SYSTEMTIME feb29 = Make(2000, 2, 29, 0, 0, 0);
  EXPECT_TRUE(SystemTimeToFileTime(&feb29, &ft));
  SYSTEMTIME feb29b = Make(1900, 2, 29, 0, 0, 0);
  EXPECT_FALSE(SystemTimeToFileTime(&feb29b, &ft));
}

TEST(WidePaths, BackslashesSeparateAndFilesWork) {
  const std::string dir = std::getenv("SUITE_TEST_DIR");
  std::u16string wdir(dir.begin(), dir.end());
  const std::u16string path = wdir + u"\\wide file.txt";
  EXPECT_EQ(suite::files::NativePath(path.c_str()), dir + "/wide file.txt");
  FILE* f = _wfopen(path.c_str(), u"wt");
  ASSERT_NE(f, nullptr);
  std::fputs("x\n", f);
  std::fclose(f);
  const std::u16string other = wdir + u"\\other.txt";
  FILE* g = _wfopen(other.c_str(), u"w");
  ASSERT_NE(g, nullptr);
  std::fclose(g);
  EXPECT_NE(_wrename(path.c_str(), other.c_str()), 0);  // the C run-time never replaces
  EXPECT_TRUE(MoveFileExW(path.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileW(other.c_str()));
  EXPECT_FALSE(DeleteFileW(other.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
