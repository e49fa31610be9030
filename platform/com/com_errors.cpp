// The system's message texts for COM and Win32 codes, and _com_error.
#include <cstdio>

#include "comdef.h"
#include "winnls.h"

namespace suite::com {

// Supplies message texts for status codes and implements the throwing wrappers around VARIANT.
// SystemMessage searches a fixed table, and _com_error::ErrorMessage falls back to a generated
// text when the table has no entry. The _variant_t members set the type tag and value by hand or
// call the Variant functions, passing the results of copies and conversions to _com_issue_error,
// which turns a failure into an exception. Each _variant_t owns its value, so Attach and Detach
// must leave exactly one owner.
bool SystemMessage(HRESULT code, std::string& text) {
  struct Message {
    HRESULT code;
    const char* text;
  };
  static const Message kMessages[] = {
      {S_OK, "The operation completed successfully."},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_ABORT, "Operation aborted"},
      {E_FAIL, "Unspecified error"},
      {E_ACCESSDENIED, "General access denied error"},
      {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
      {E_INVALIDARG, "The parameter is incorrect."},
      {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
      {DISP_E_MEMBERNOTFOUND, "Member not found."},
      {DISP_E_PARAMNOTFOUND, "Parameter not found."},
      {DISP_E_TYPEMISMATCH, "Type mismatch."},
      {DISP_E_UNKNOWNNAME, "Unknown name."},
      {DISP_E_BADVARTYPE, "Bad variable type."},
      {DISP_E_EXCEPTION, "Exception occurred."},
      {DISP_E_OVERFLOW, "Out of present range."},
      {DISP_E_BADINDEX, "Invalid index."},
      {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
      {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
      {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
      {CO_E_CLASSSTRING, "Invalid class string"},
      {RPC_E_SERVERFAULT, "The server threw an exception."},
      {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
  };
  for (const Message& m : kMessages) {
    if (m.code == code) {
      text = std::string(m.text) + "\r\n";
      return true;
    }
  }
  // Without a match, text is left unchanged.
  return false;
}

}  // namespace suite::com

std::string _com_error::ErrorMessage() const {
  std::string text;
  if (suite::com::SystemMessage(hr_, text)) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  char buffer[64];
  // Going through the 32-bit ULONG prevents sign extension where unsigned long has 64 bits;
  // otherwise 0x80040203 would miss the range below.
  const auto code = static_cast<unsigned long>(static_cast<ULONG>(hr_));
  // The lower bound is exclusive: 0x80040203 gives "#3", but 0x80040200 itself gives the unknown
  // error text.
  if (code > 0x80040200ul && code <= 0x8004FFFFul)
    std::snprintf(buffer, sizeof buffer, "IDispatch error #%d", static_cast<int>(code - 0x80040200ul));
  else
    std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX", code);
  return buffer;
}

void _com_issue_error(HRESULT hr) {
  // Success codes other than S_OK also pass without a throw.
  if (FAILED(hr)) throw _com_error(hr);
}

_variant_t::_variant_t(const VARIANT& v) {
  // VariantCopy clears its destination first, so the uninitialised base must be made empty before
  // the call.
  VariantInit(this);
  _com_issue_error(VariantCopy(this, &v));
}

_variant_t::_variant_t(const char* text) {
  VariantInit(this);
  // The count includes the terminator: "abc" gives 4, so a BSTR of 3 characters is allocated,
  // which has room for the terminator as well. Null text becomes an empty string.
  const int n = MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, nullptr, 0);
  bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n - 1 : 0));
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, bstrVal, n);
  vt = VT_BSTR;
}

_variant_t::_variant_t(const WCHAR* text) {
  VariantInit(this);
  bstrVal = SysAllocString(text ? text : u"");
  vt = VT_BSTR;
}

_variant_t::_variant_t(double value, VARTYPE type) {
  VariantInit(this);
  dblVal = value;
  // Only VT_DATE is kept as asked; any other type is stored as VT_R8. Both read the same double in
  // the union.
  vt = type == VT_DATE ? VT_DATE : VT_R8;
}

_variant_t::_variant_t(long value) {
  VariantInit(this);
  lVal = static_cast<LONG>(value);
  vt = VT_I4;
}

_variant_t::_variant_t(bool value) {
  VariantInit(this);
  // Automation's true is -1, not 1.
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  vt = VT_BOOL;
}

_variant_t::_variant_t(IDispatch* dispatch, bool addRef) {
  VariantInit(this);
  pdispVal = dispatch;
  vt = VT_DISPATCH;
  // With addRef false the variant takes over the caller's reference, which its destructor then
  // releases.
  if (dispatch && addRef) dispatch->AddRef();
}

_variant_t& _variant_t::operator=(const _variant_t& v) {
  // Skips self-assignment; a failed copy throws.
  if (this != &v) _com_issue_error(VariantCopy(this, &v));
  return *this;
}

void _variant_t::ChangeType(VARTYPE type, const _variant_t* source) {
  // Without a source the variant is converted in place.
  _com_issue_error(VariantChangeType(this, source ? source : this, 0, type));
}

VARIANT _variant_t::Detach() {
  VARIANT out = *this;
  // Emptied without freeing, since the returned VARIANT now owns the value and its receiver must
  // clear it.
  VariantInit(this);
  return out;
}

void _variant_t::Attach(VARIANT& v) {
  VariantClear(this);
  *static_cast<VARIANT*>(this) = v;
  // Emptying v stops both variants from freeing the same value.
  VariantInit(&v);
}
