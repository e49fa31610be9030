// COleDispatchDriver: creating automation objects and calling them by
// dispatch identifier with the class library's argument strings.
#include <cstring>
#include <vector>

#include "afxdisp.h"
#include "winnls.h"

namespace {

// The BSTR's stored length sets how much is converted, so embedded nulls survive; null and empty
// both give an empty string. The first call measures, the second fills.
std::string Narrow(BSTR text) {
  if (!text) return {};
  const int length = static_cast<int>(SysStringLen(text));
  if (!length) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// The caller owns the result and frees it with SysFreeString. Passing -1 makes n count the
// terminator: "abc" gives n = 4, so 3 characters are allocated and SysAllocStringLen adds the room
// for the terminator. Null text gives an empty BSTR.
BSTR Widen(LPCSTR text) {
  if (!text) text = "";
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n - 1 : 0));
  if (out && n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, out, n);
  return out;
}

// Arguments in the order COM wants them (last first), cleared on exit.
struct Arguments {
  // Elements must be valid VARIANTs from the start, because the destructor clears them even when
  // an exception leaves the list half filled.
  std::vector<VARIANT> values;
  ~Arguments() {
    for (VARIANT& v : values) VariantClear(&v);
  }
};

}  // namespace

// The copy holds a reference of its own, so it releases it whatever the other driver's
// m_bAutoRelease says.
COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE) {
  if (m_lpDispatch) m_lpDispatch->AddRef();
}

COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other) {
  if (this != &other) {
    // AddRef comes before the release: both drivers may hold the same object, and releasing first
    // could destroy it.
    if (other.m_lpDispatch) other.m_lpDispatch->AddRef();
    ReleaseDispatch();
    m_lpDispatch = other.m_lpDispatch;
    m_bAutoRelease = TRUE;
  }
  return *this;
}

// The old object goes first, so a failure leaves the driver empty, with the HRESULT in error when
// one is given. On success the reference from CoCreateInstance passes to the driver without
// another AddRef.
BOOL COleDispatchDriver::CreateDispatch(LPCSTR progId, COleException* error) {
  ReleaseDispatch();
  CLSID clsid;
  BSTR wide = Widen(progId);
  HRESULT hr = CLSIDFromProgID(wide, &clsid);
  SysFreeString(wide);
  if (SUCCEEDED(hr)) {
    void* object = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, &object);
    if (SUCCEEDED(hr)) {
      AttachDispatch(static_cast<LPDISPATCH>(object), TRUE);
      return TRUE;
    }
  }
  if (error) error->m_sc = hr;
  return FALSE;
}

// Takes over the caller's reference without an AddRef. With autoRelease FALSE, ReleaseDispatch
// later forgets the pointer and leaves its count alone.
void COleDispatchDriver::AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = autoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
  LPDISPATCH dispatch = m_lpDispatch;
  m_lpDispatch = nullptr;
  return dispatch;
}

// The pointer is cleared whether or not it was released, so a second call does nothing.
void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelper(DISPID id, WORD flags, VARTYPE vtRet, void* result, LPCSTR paramInfo, ...) {
  va_list args;
  va_start(args, paramInfo);
  // InvokeHelperV reports failure by throwing, so va_end has to run on that path as well.
  try {
    InvokeHelperV(id, flags, vtRet, result, paramInfo, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void COleDispatchDriver::GetProperty(DISPID id, VARTYPE vtProp, void* value) {
  InvokeHelper(id, DISPATCH_PROPERTYGET, vtProp, value, VTS_NONE);
}

// paramInfo holds one type byte per argument, and the variable arguments must match it in number
// and type. Unless vtRet is VT_EMPTY, result must point to storage of the type that vtRet selects
// below.
void COleDispatchDriver::InvokeHelperV(DISPID id, WORD flags, VARTYPE vtRet, void* result, LPCSTR paramInfo,
                                       va_list args) {
  if (!m_lpDispatch) AfxThrowOleException(E_POINTER);
  Arguments arguments;
  const size_t count = paramInfo ? std::strlen(paramInfo) : 0;
  arguments.values.resize(count);
  for (VARIANT& v : arguments.values) VariantInit(&v);
  for (size_t i = 0; i < count; ++i) {
    // COM reads arguments last first: with three, i = 0 fills values[2] and i = 2 fills values[0].
    VARIANT& v = arguments.values[count - 1 - i];
    switch (static_cast<unsigned char>(paramInfo[i])) {
      case VT_I2:
        v.vt = VT_I2;
        // A short passed through an ellipsis is promoted to int, so it must be read as one.
        v.iVal = static_cast<SHORT>(va_arg(args, int));
        break;
      case VT_I4:
        v.vt = VT_I4;
        v.lVal = va_arg(args, LONG);
        break;
      case VT_R8:
        v.vt = VT_R8;
        v.dblVal = va_arg(args, double);
        break;
      case VT_DATE:
        v.vt = VT_DATE;
        v.date = va_arg(args, double);
        break;
      case VT_BSTR:
        v.bstrVal = Widen(va_arg(args, LPCSTR));
        v.vt = VT_BSTR;
        break;
      case 0x0E:  // VTS_WBSTR
        v.bstrVal = SysAllocString(va_arg(args, LPCWSTR));
        if (!v.bstrVal) v.bstrVal = SysAllocString(u"");
        v.vt = VT_BSTR;
        break;
      case VT_DISPATCH:
        v.pdispVal = va_arg(args, LPDISPATCH);
        // This reference pays for the Release that VariantClear makes when the arguments go; the
        // caller keeps its own.
        if (v.pdispVal) v.pdispVal->AddRef();
        v.vt = VT_DISPATCH;
        break;
      case VT_BOOL:
        v.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so a BOOL can't be stored as it is.
        v.boolVal = va_arg(args, BOOL) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_VARIANT: {
        const VARIANT* source = va_arg(args, const VARIANT*);
        // A null source leaves the argument VT_EMPTY.
        if (source) {
          const HRESULT hr = VariantCopy(&v, source);
          if (FAILED(hr)) AfxThrowOleException(hr);
        }
        break;
      }
      default: AfxThrowNotSupportedException();
    }
  }
  DISPPARAMS params{arguments.values.data(), nullptr, static_cast<UINT>(count), 0};
  VARIANT value;
  VariantInit(&value);
  EXCEPINFO excepInfo;
  std::memset(&excepInfo, 0, sizeof excepInfo);
  UINT argError = 0;
  const HRESULT hr = m_lpDispatch->Invoke(id, IID_NULL, 0, flags, &params, vtRet == VT_EMPTY ? nullptr : &value,
                                          &excepInfo, &argError);
  if (FAILED(hr)) {
    VariantClear(&value);
    if (hr == DISP_E_EXCEPTION) {
      // A server may put off filling in the details; its callback has to run before the strings
      // are read.
      if (excepInfo.pfnDeferredFillIn) excepInfo.pfnDeferredFillIn(&excepInfo);
      auto* e = new COleDispatchException(Narrow(excepInfo.bstrDescription), excepInfo.dwHelpContext,
                                          excepInfo.wCode);
      // The strings are copied into the exception and then freed, since they belong to the caller
      // of Invoke.
      e->m_strSource = Narrow(excepInfo.bstrSource);
      e->m_strHelpFile = Narrow(excepInfo.bstrHelpFile);
      e->m_scError = excepInfo.scode;
      SysFreeString(excepInfo.bstrSource);
      SysFreeString(excepInfo.bstrDescription);
      SysFreeString(excepInfo.bstrHelpFile);
      throw e;
    }
    AfxThrowOleException(hr);
  }
  if (vtRet == VT_EMPTY) return;
  if (vtRet == VT_VARIANT) {
    *static_cast<VARIANT*>(result) = value;
    // Ownership of the contents has moved to the caller's VARIANT, so value isn't cleared here.
    return;
  }
  if (value.vt != vtRet) {
    // Converts in place when the server answers with another type: a VT_I2 of 7 asked for as VT_I4
    // becomes a VT_I4 of 7.
    const HRESULT changed = VariantChangeType(&value, &value, 0, vtRet);
    if (FAILED(changed)) {
      VariantClear(&value);
      AfxThrowOleException(changed);
    }
  }
  switch (vtRet) {
    case VT_I2: *static_cast<SHORT*>(result) = value.iVal; break;
    case VT_I4: *static_cast<LONG*>(result) = value.lVal; break;
    case VT_R8: *static_cast<double*>(result) = value.dblVal; break;
    case VT_DATE: *static_cast<double*>(result) = value.date; break;
    case VT_BOOL: *static_cast<BOOL*>(result) = value.boolVal != 0; break;
    case VT_BSTR: *static_cast<std::string*>(result) = Narrow(value.bstrVal); break;
    case VT_DISPATCH:
      *static_cast<LPDISPATCH*>(result) = value.pdispVal;
      value.pdispVal = nullptr;  // the caller's reference now
      // Marked empty so that the VariantClear below doesn't release the reference just handed
      // over.
      value.vt = VT_EMPTY;
      break;
    default: break;
  }
  VariantClear(&value);
}
