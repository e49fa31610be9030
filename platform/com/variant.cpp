// BSTR allocation, VARIANT life cycle, copying and type conversion.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oleauto.h"
#include "winnls.h"

extern "C" {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length) {
  auto* block = static_cast<char*>(std::malloc(sizeof(DWORD) + (length + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  const DWORD bytes = length * sizeof(OLECHAR);
  std::memcpy(block, &bytes, sizeof bytes);
  BSTR result = reinterpret_cast<BSTR>(block + sizeof(DWORD));
  if (text) std::memcpy(result, text, length * sizeof(OLECHAR));
  else std::memset(result, 0, length * sizeof(OLECHAR));
  result[length] = 0;
  return result;
}

BSTR WINAPI SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

void WINAPI SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<char*>(text) - sizeof(DWORD));
}

UINT WINAPI SysStringLen(BSTR text) {
  if (!text) return 0;
  DWORD bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof(DWORD), sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

void WINAPI VariantInit(VARIANTARG* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT WINAPI VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      SafeArrayDestroy(v->parray);
    } else {
      switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
          if (v->punkVal) v->punkVal->Release();
          break;
        default: break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* dest, const VARIANTARG* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (dest == source) return S_OK;
  VariantClear(dest);
  VARIANT copy = *source;
  if (!(source->vt & VT_BYREF)) {
    if (source->vt & VT_ARRAY) {
      if (source->parray) {
        const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (source->vt == VT_BSTR) {
      copy.bstrVal = source->bstrVal ? SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal)) : nullptr;
      if (source->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal) {
      source->punkVal->AddRef();
    }
  }
  *dest = copy;
  return S_OK;
}

}  // extern "C"

namespace {

std::string Narrow(const OLECHAR* text, UINT length) {
  if (!length) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

BSTR Widen(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (out && n) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, n);
  return out;
}

// The value of a scalar source as a double, if it has one.
bool AsNumber(const VARIANT& v, double& out) {
  switch (v.vt) {
    case VT_EMPTY: out = 0; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_I4:
    case VT_INT: out = v.lVal; return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_UI4: out = v.ulVal; return true;
    case VT_R4: out = v.fltVal; return true;
    case VT_R8: out = v.dblVal; return true;
    case VT_DATE: out = v.date; return true;
    case VT_BOOL: out = v.boolVal ? -1 : 0; return true;
    case VT_BSTR: {
      const std::string text = Narrow(v.bstrVal, SysStringLen(v.bstrVal));
      if (text.empty()) return false;
      char* end = nullptr;
      out = std::strtod(text.c_str(), &end);
      while (end && *end == ' ') ++end;
      return end && *end == '\0';
    }
    default: return false;
  }
}

std::string NumberText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

}  // namespace

extern "C" HRESULT WINAPI VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt) {
  if (!dest || !source) return E_INVALIDARG;
  VARIANT result;
  VariantInit(&result);
  if (source->vt == vt) {
    const HRESULT hr = VariantCopy(&result, source);
    if (FAILED(hr)) return hr;
  } else {
    double number = 0;
    switch (vt) {
      case VT_EMPTY: break;
      case VT_BSTR: {
        if (source->vt == VT_BOOL) {
          result.bstrVal = Widen(source->boolVal ? "True" : "False");
        } else if (source->vt == VT_EMPTY) {
          result.bstrVal = Widen("");
        } else if (source->vt != VT_DATE && AsNumber(*source, number)) {
          result.bstrVal = Widen(NumberText(number));
        } else {
          return DISP_E_TYPEMISMATCH;
        }
        result.vt = VT_BSTR;
        break;
      }
      case VT_I4:
      case VT_INT:
        if (!AsNumber(*source, number)) return DISP_E_TYPEMISMATCH;
        if (number > 2147483647.0 || number < -2147483648.0) return DISP_E_OVERFLOW;
        result.lVal = static_cast<LONG>(std::nearbyint(number));
        result.vt = vt;
        break;
      case VT_I2:
        if (!AsNumber(*source, number)) return DISP_E_TYPEMISMATCH;
        if (number > 32767.0 || number < -32768.0) return DISP_E_OVERFLOW;
        result.iVal = static_cast<SHORT>(std::nearbyint(number));
        result.vt = VT_I2;
        break;
      case VT_R8:
      case VT_DATE:
        if (!AsNumber(*source, number) || (vt == VT_DATE && source->vt == VT_BSTR)) return DISP_E_TYPEMISMATCH;
        result.dblVal = number;
        result.vt = vt;
        break;
      case VT_BOOL:
        if (!AsNumber(*source, number) || source->vt == VT_BSTR) return DISP_E_TYPEMISMATCH;
        result.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        result.vt = VT_BOOL;
        break;
      case VT_DISPATCH:
        if (source->vt != VT_UNKNOWN || !source->punkVal) return DISP_E_TYPEMISMATCH;
        {
          void* object = nullptr;
          if (FAILED(source->punkVal->QueryInterface(IID_IDispatch, &object))) return DISP_E_TYPEMISMATCH;
          result.pdispVal = static_cast<IDispatch*>(object);
          result.vt = VT_DISPATCH;
        }
        break;
      case VT_UNKNOWN:
        if (source->vt != VT_DISPATCH || !source->pdispVal) return DISP_E_TYPEMISMATCH;
        source->pdispVal->AddRef();
        result.punkVal = source->pdispVal;
        result.vt = VT_UNKNOWN;
        break;
      default: return DISP_E_BADVARTYPE;
    }
  }
  VariantClear(dest);
  *dest = result;
  return S_OK;
}
