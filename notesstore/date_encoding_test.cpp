// Date texts at UTC+2: ISO 8601 forms, the legacy form, the no-date value
// and the failure lines.
#include <cstdlib>

#include "date_encoding.h"
#include "osif_constants.h"
#include "notes_fixture.h"

namespace osif::testing {
namespace {

class Dates : public NotesTest {};

TEST_F(Dates, IsoTexts) {
  struct Case {
    const char* text;
    double expected;  // OLE date, local
    bool logged;
  } cases[] = {
      {"20020619", Date(2002, 6, 19), false},
      {"20020619T162118", Date(2002, 6, 19, 16, 21, 18), false},
      {"20020619T162118Z", Date(2002, 6, 19, 18, 21, 18), false},
      {"20020619X1621", kNoDate, true},
      {"20020619T162118Q", kNoDate, true},
      {"2002", kNoDate, true},
      {"", kNoDate, false},
  };
  for (const Case& c : cases) {
    trace_.Clear();
    const COleDateTime d = osif_TextToDate(c.text, true);
    EXPECT_DOUBLE_EQ(d.m_dt, c.expected) << c.text;
    EXPECT_EQ(d.GetStatus(), COleDateTime::valid) << c.text;
    EXPECT_EQ(Logged(std::string("OSIF:  Error in date '") + c.text + "' - cannot convert from 8601"), c.logged)
        << c.text;
  }
}

TEST_F(Dates, LegacyTexts) {
  const double expected = Date(2002, 6, 19, 16, 21, 18);
  EXPECT_DOUBLE_EQ(osif_TextToDate("Wed, Jun 19 16:21:18 2002", false).m_dt, expected);
  EXPECT_DOUBLE_EQ(osif_TextToDate("Jun 19 16:21:18 2002", false).m_dt, expected);
  EXPECT_DOUBLE_EQ(osif_LegacyToDate("Jun 19 16:21:18 2002").m_dt, expected);

  EXPECT_DOUBLE_EQ(osif_TextToDate("Foo 19 16:21:18 2002", false).m_dt, kNoDate);
  EXPECT_TRUE(Logged("OSIF:  Error in date 'Foo 19 16:21:18 2002' - Invalid Month part 'Foo' in legacy Date"));
  EXPECT_DOUBLE_EQ(osif_LegacyToDate("Jun 19 2002").m_dt, kNoDate);
  EXPECT_TRUE(Logged("OSIF:  Error in date 'Jun 19 2002' - cannot convert legacy Date"));
  const COleDateTime june31 = osif_LegacyToDate("Jun 31 16:21:18 2002");
  EXPECT_DOUBLE_EQ(june31.m_dt, kNoDate);
  EXPECT_EQ(june31.GetStatus(), COleDateTime::invalid);
  EXPECT_TRUE(Logged("OSIF:  Error in date 'Jun 31 16:21:18 2002' - could not set OLE date/time"));
  EXPECT_FALSE(Logged("OSIF:  Error in date 'Jun 19 16:21:18 2002' - cannot convert legacy Date"));
  // Numbers too long for any date part are refused, not overflowed.
  for (const char* text : {"Jun 19 16:21:18 1234567890123456789", "Jun 19 16:21:99999999999999999999 2002",
                           "Jun 19 16:21:18 -2147483649"}) {
    const COleDateTime d = osif_TextToDate(text, false);
    EXPECT_DOUBLE_EQ(d.m_dt, kNoDate) << text;
    EXPECT_EQ(d.GetStatus(), COleDateTime::invalid) << text;
    EXPECT_TRUE(Logged(std::string("OSIF:  Error in date '") + text + "' - could not set OLE date/time")) << text;
  }
}

TEST_F(Dates, Formatting) {
  const COleDateTime d(2002, 6, 19, 16, 21, 18);
  EXPECT_EQ(osif_DateToText(d, DateText::kDateOnly), "20020619");
  EXPECT_EQ(osif_DateToText(d, DateText::kUtcTimestamp), "20020619T142118Z");
  EXPECT_EQ(osif_DateToText(d, DateText::kLegacy), "Wed, Jun 19 16:21:18 2002");
  EXPECT_EQ(osif_DateToText(COleDateTime(2002, 1, 1, 1, 0, 0), DateText::kUtcTimestamp), "20011231T230000Z");
  // A timestamp and a legacy text read back to the same moment.
  EXPECT_DOUBLE_EQ(osif_TextToDate(osif_DateToText(d, DateText::kUtcTimestamp).c_str(), true).m_dt, d.m_dt);
  EXPECT_DOUBLE_EQ(osif_TextToDate(osif_DateToText(d, DateText::kLegacy).c_str(), false).m_dt, d.m_dt);
  COleDateTime bad;
  bad.SetStatus(COleDateTime::invalid);
  EXPECT_EQ(osif_DateToText(bad, DateText::kUtcTimestamp), "");
  EXPECT_TRUE(Logged("OSIF:  Error converting date"));
}

}  // namespace
}  // namespace osif::testing
