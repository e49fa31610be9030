// _variant_t: a VARIANT that owns its value, converting with
// VariantChangeType and throwing _com_error when a conversion fails.
#pragma once

#include <string>

#include "oleauto.h"

class _variant_t : public tagVARIANT {
 public:
  _variant_t() { VariantInit(this); }
  _variant_t(const VARIANT& v);  // copies
  _variant_t(const _variant_t& v) : _variant_t(static_cast<const VARIANT&>(v)) {}
  _variant_t(const char* text);   // ANSI text, stored as a BSTR
  _variant_t(const WCHAR* text);  // wide text, stored as a BSTR
  _variant_t(double value, VARTYPE vt = VT_R8);
  _variant_t(long value);
  _variant_t(bool value);
  _variant_t(IDispatch* dispatch, bool addRef = true);
  ~_variant_t() { VariantClear(this); }
  _variant_t& operator=(const _variant_t& v);

  void ChangeType(VARTYPE vt, const _variant_t* source = nullptr);
  void Clear() { VariantClear(this); }
  // Gives up ownership of the value into `out`.
  VARIANT Detach();
  // Takes ownership of `v`'s value and empties `v`.
  void Attach(VARIANT& v);
};
