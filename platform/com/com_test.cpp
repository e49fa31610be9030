// BSTRs, variant conversions, arrays of variants, the class registry and
// _com_error's message texts.
#include <gtest/gtest.h>

#include "comdef.h"

namespace {

// Exercises the automation types and the class registry through their public calls. The tests
// follow ownership from strings through variants to arrays, checking that copies survive the
// release of their originals. The registry test walks one class through lookup, creation and
// removal, and the last test pins the edges of the error text ranges. The tests share no state
// with each other.
TEST(Bstr, KeepsLengthAndEmbeddedNul) {
  BSTR b = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(b[3], u'\0');
  SysFreeString(b);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
}

// Each row gives a source, a target type, the expected status and, for numeric successes, the
// value. 9.7 rounds to 10, and 3e10 exceeds the LONG maximum of 2147483647. An empty variant
// converts to 0, whereas an empty string is a type mismatch.
TEST(Variant, ChangeTypeTable) {
  struct Case {
    _variant_t from;
    VARTYPE to;
    HRESULT hr;
    double number;  // for numeric results
  };
  const Case cases[] = {
      {_variant_t(9.7), VT_I4, S_OK, 10},
      {_variant_t("42"), VT_R8, S_OK, 42},
      {_variant_t("x"), VT_R8, DISP_E_TYPEMISMATCH, 0},
      {_variant_t(""), VT_R8, DISP_E_TYPEMISMATCH, 0},
      {_variant_t(), VT_I4, S_OK, 0},
      {_variant_t(3e10), VT_I4, DISP_E_OVERFLOW, 0},
      {_variant_t("text"), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0},
      {_variant_t(), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0},
      {_variant_t(37426.5, VT_DATE), VT_R8, S_OK, 37426.5},
  };
  for (const Case& c : cases) {
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr);
    // The value is compared only after success, and through the union member that matches the
    // target type.
    if (c.hr == S_OK && c.to == VT_I4) {
      EXPECT_EQ(out.lVal, static_cast<LONG>(c.number));
    }
    if (c.hr == S_OK && c.to == VT_R8) {
      EXPECT_EQ(out.dblVal, c.number);
    }
    VariantClear(&out);
  }
  _variant_t n(12.0);
  n.ChangeType(VT_BSTR);
  ASSERT_EQ(n.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(n.bstrVal), u"12");
  // The throwing wrapper must turn the mismatch seen in the table into a _com_error.
  _variant_t t("text");
  EXPECT_THROW(t.ChangeType(VT_DISPATCH), _com_error);
}

TEST(SafeArray, VariantElementsAreCopiedInAndOut) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_NE(a, nullptr);
  _variant_t first("one");
  LONG i = 0;
  // The element is a copy, so first still owns and later frees its own string.
  ASSERT_EQ(SafeArrayPutElement(a, &i, &first), S_OK);
  LONG lo = -1, hi = -1;
  SafeArrayGetLBound(a, 1, &lo);
  SafeArrayGetUBound(a, 1, &hi);
  EXPECT_EQ(lo, 0);
  // The upper bound is inclusive: two elements from 0 end at 1.
  EXPECT_EQ(hi, 1);
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = a;
  _variant_t copy(array);  // deep copy
  VariantClear(&array);    // destroys a
  VARIANT element;
  VariantInit(&element);
  // Reading from the copy after the original array is gone shows that the string was duplicated,
  // not shared.
  ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, &element), S_OK);
  EXPECT_EQ(std::u16string(element.bstrVal), u"one");
  VariantClear(&element);
  // One past the upper bound of 1.
  i = 2;
  EXPECT_EQ(SafeArrayGetElement(copy.parray, &i, &element), DISP_E_BADINDEX);
}

// A minimal object that counts references but does not delete itself at zero, so it can have
// static storage. QueryInterface adds a reference for the two interfaces it knows and nulls the
// output for others.
struct Counted : IDispatch {
  int refs = 1;
  HRESULT WINAPI QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ++refs; }
  ULONG WINAPI Release() override { return --refs; }
  HRESULT WINAPI GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT WINAPI Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

TEST(ClassRegistry, CreatesRegisteredClassesOnly) {
  static Counted object;
  const CLSID clsid = {0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  CLSID found;
  // Before registration the ProgID is unknown; afterwards a differently cased spelling finds it.
  EXPECT_EQ(CLSIDFromProgID(u"Test.Object", &found), CO_E_CLASSSTRING);
  suite::com::RegisterClass("Test.Object", clsid, [](REFIID riid, void** out) { return object.QueryInterface(riid, out); });
  ASSERT_EQ(CLSIDFromProgID(u"test.OBJECT", &found), S_OK);
  EXPECT_TRUE(found == clsid);
  void* p = nullptr;
  ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_ALL, IID_IDispatch, &p), S_OK);
  EXPECT_EQ(p, &object);
  // The initial reference plus the one QueryInterface added for the caller.
  EXPECT_EQ(object.refs, 2);
  suite::com::UnregisterClass("Test.Object");
  EXPECT_EQ(CoCreateInstance(found, nullptr, CLSCTX_ALL, IID_IDispatch, &p), REGDB_E_CLASSNOTREG);
  // p still held the object from the first creation, so this shows that a failed call resets the
  // output.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(suite::com::GuidText(clsid), "{12345678-0001-0002-0102-030405060708}");
}

// The codes sit on the edges of the "IDispatch error" range: 0x80040201 is number 1, 0x8004FFFF is
// 0xFDFF or 65023, and 0x80040200 and 0x80990001 fall outside.
TEST(ComError, MessageTexts) {
  const struct {
    HRESULT hr;
    const char* text;
  } cases[] = {
      {E_FAIL, "Unspecified error"},
      {DISP_E_TYPEMISMATCH, "Type mismatch."},
      {static_cast<HRESULT>(0x80040201), "IDispatch error #1"},
      {static_cast<HRESULT>(0x8004FFFF), "IDispatch error #65023"},
      {static_cast<HRESULT>(0x80040200), "Unknown error 0x80040200"},
      {static_cast<HRESULT>(0x80990001), "Unknown error 0x80990001"},
  };
  for (const auto& c : cases) EXPECT_EQ(_com_error(c.hr).ErrorMessage(), c.text);
}

}  // namespace
