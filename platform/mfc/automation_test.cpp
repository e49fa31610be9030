// OLE dates, the date parser, and how the dispatch driver passes arguments
// and turns failures into the class library's exceptions.
#include <cstring>

#include <gtest/gtest.h>

#include "afxdisp.h"

namespace {

TEST(OleDateTime, DatesAndParts) {
  COleDateTime epoch(1899, 12, 30, 0, 0, 0);
  EXPECT_EQ(epoch.m_dt, 0.0);
  COleDateTime noDate(4501, 1, 1, 0, 0, 0);
  EXPECT_EQ(noDate.m_dt, 949998.0);
  COleDateTime d(2002, 6, 19, 16, 21, 18);
  EXPECT_EQ(d.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(d.Format("%Y%m%dT%H%M%S"), "20020619T162118");
  EXPECT_EQ(d.GetDayOfWeek(), 4);  // a Wednesday
  COleDateTime before(-1.25);      // 1899-12-29 06:00
  EXPECT_EQ(before.GetDay(), 29);
  EXPECT_EQ(before.GetHour(), 6);
  EXPECT_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
}

TEST(OleDateTime, SetDateTimeRefusesDaysThatDoNotExist) {
  COleDateTime d;
  EXPECT_EQ(d.SetDateTime(2002, 6, 31, 0, 0, 0), 1);
  EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(d.GetYear(), -1);
  EXPECT_EQ(d.SetDateTime(2004, 2, 29, 23, 59, 59), 0);
  EXPECT_EQ(d.SetDateTime(2003, 2, 29, 0, 0, 0), 1);
  EXPECT_EQ(d.SetDateTime(2002, 6, 19, 24, 0, 0), 1);
}

TEST(OleDateTime, ParseDateTimeInTheUserLocale) {
  const struct {
    const char* text;
    const char* expected;  // "" for a failure
  } cases[] = {
      {"Jun 19 16:21:18 2002", "2002-06-19 16:21:18"},
      {"6/19/2002 4:21:18 PM", "2002-06-19 16:21:18"},
      {"2002-06-19 16:21", "2002-06-19 16:21:00"},
      {"19 June 2002", "2002-06-19 00:00:00"},
      {"Wednesday, June 19, 2002", "2002-06-19 00:00:00"},
      {"Jun 31 16:21:18 2002", ""},
      {"Foo 19 16:21:18 2002", ""},
      {"", ""},
      {"16:21:18 2002 x", ""},
      {"Jun 19 16:21:18 1234567890123456789", ""},
      {"Jun 99999999999999999999 16:21:18 2002", ""},
  };
  for (const auto& c : cases) {
    COleDateTime d;
    const bool ok = d.ParseDateTime(c.text, 0, LANG_USER_DEFAULT);
    EXPECT_EQ(ok, *c.expected != '\0') << c.text;
    if (ok) {
      EXPECT_EQ(d.Format("%Y-%m-%d %H:%M:%S"), c.expected) << c.text;
    }
  }
}

// An object whose Invoke records its arguments and answers as told.
struct Fake : IDispatch {
  HRESULT answer = S_OK;
  VARIANT result{};
  std::vector<VARTYPE> seen;
  std::u16string firstText;
  HRESULT WINAPI QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG WINAPI AddRef() override { return 2; }
  ULONG WINAPI Release() override { return 1; }
  HRESULT WINAPI GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT WINAPI Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* out, EXCEPINFO* e, UINT*) override {
    seen.clear();
    for (UINT i = p->cArgs; i-- > 0;) seen.push_back(p->rgvarg[i].vt);
    if (p->cArgs && p->rgvarg[p->cArgs - 1].vt == VT_BSTR) firstText = p->rgvarg[p->cArgs - 1].bstrVal;
    if (answer == DISP_E_EXCEPTION) {
      e->wCode = 4005;
      e->bstrSource = SysAllocString(u"Notes");
      e->bstrDescription = SysAllocString(u"Database not open");
    }
    if (SUCCEEDED(answer) && out) VariantCopy(out, &result);
    return answer;
  }
};

TEST(DispatchDriver, PassesArgumentsFirstToLast) {
  Fake fake;
  COleDispatchDriver driver(&fake, FALSE);
  fake.result.vt = VT_I4;
  fake.result.lVal = 7;
  std::string text;
  driver.InvokeHelper(1, DISPATCH_METHOD, VT_BSTR, &text, VTS_BSTR VTS_I4 VTS_BOOL, "zoë", LONG{3}, TRUE);
  EXPECT_EQ(text, "7");  // the long converted to text
  EXPECT_EQ(fake.seen, (std::vector<VARTYPE>{VT_BSTR, VT_I4, VT_BOOL}));
  EXPECT_EQ(fake.firstText, u"zoë");
}

TEST(DispatchDriver, FailuresBecomeClassLibraryExceptions) {
  Fake fake;
  COleDispatchDriver driver(&fake, FALSE);
  fake.answer = DISP_E_EXCEPTION;
  try {
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE);
    FAIL() << "no exception";
  } catch (COleDispatchException* e) {
    EXPECT_EQ(e->m_wCode, 4005);
    EXPECT_EQ(e->m_strSource, "Notes");
    EXPECT_EQ(e->m_strDescription, "Database not open");
    e->Delete();
  }
  fake.answer = E_FAIL;
  try {
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE);
    FAIL() << "no exception";
  } catch (COleException* e) {
    char text[256];
    e->GetErrorMessage(text, sizeof text);
    EXPECT_STREQ(text, "Unspecified error");
    e->Delete();
  }
  // A result that cannot take the type asked for.
  fake.answer = S_OK;
  fake.result.vt = VT_EMPTY;
  LPDISPATCH dispatch = nullptr;
  EXPECT_THROW(driver.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_DISPATCH, &dispatch, VTS_NONE), COleException*);
  COleDispatchDriver none;
  COleException error;
  EXPECT_FALSE(none.CreateDispatch("No.Such.Class", &error));
  EXPECT_EQ(error.m_sc, CO_E_CLASSSTRING);
}

TEST(Exceptions, MessagesAreCutToTheBuffer) {
  COleDispatchException e("a long description", 0, 1);
  char small[7];
  EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
  EXPECT_STREQ(small, "a long");
  COleDispatchException u("ab\xC3\xA9", 0, 1);  // "abé"
  char four[4];
  u.GetErrorMessage(four, sizeof four);
  EXPECT_STREQ(four, "ab");  // never half a character
}

}  // namespace
