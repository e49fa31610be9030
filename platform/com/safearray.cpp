// One-dimensional SAFEARRAYs of VARIANTs, BSTRs, dispatch pointers and
// plain values.
#include <cstdlib>
#include <cstring>
#include <new>

#include "oleauto.h"

namespace {

ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_BSTR: return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(void*);
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_R8:
    case VT_DATE: return 8;
    case VT_UI1: return 1;
    default: return 0;
  }
}

void* Element(SAFEARRAY* a, LONG index) {
  return static_cast<char*>(a->pvData) + static_cast<size_t>(index - a->rgsabound[0].lLbound) * a->cbElements;
}

bool InRange(SAFEARRAY* a, LONG index) {
  return index >= a->rgsabound[0].lLbound &&
         static_cast<ULONG>(index - a->rgsabound[0].lLbound) < a->rgsabound[0].cElements;
}

void ClearElement(SAFEARRAY* a, void* element) {
  switch (a->vt) {
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(element)); break;
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(element)); break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (*static_cast<IUnknown**>(element)) (*static_cast<IUnknown**>(element))->Release();
      break;
    default: break;
  }
  std::memset(element, 0, a->cbElements);
}

HRESULT CopyElement(VARTYPE vt, const void* from, void* to) {
  switch (vt) {
    case VT_VARIANT: {
      auto* dest = static_cast<VARIANT*>(to);
      VariantInit(dest);
      return VariantCopy(dest, static_cast<const VARIANT*>(from));
    }
    case VT_BSTR: {
      BSTR source = *static_cast<BSTR const*>(from);
      *static_cast<BSTR*>(to) = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* p = *static_cast<IUnknown* const*>(from);
      if (p) p->AddRef();
      *static_cast<IUnknown**>(to) = p;
      return S_OK;
    }
    default: std::memcpy(to, from, ElementSize(vt)); return S_OK;
  }
}

}  // namespace

extern "C" {

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  const ULONG size = ElementSize(vt);
  if (!size) return nullptr;
  auto* a = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!a) return nullptr;
  a->cDims = 1;
  a->cbElements = size;
  a->vt = vt;
  a->rgsabound[0].cElements = elements;
  a->rgsabound[0].lLbound = lowerBound;
  a->pvData = std::calloc(elements ? elements : 1, size);
  if (!a->pvData) {
    std::free(a);
    return nullptr;
  }
  if (vt == VT_VARIANT)
    for (ULONG i = 0; i < elements; ++i) VariantInit(static_cast<VARIANT*>(a->pvData) + i);
  return a;
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* a) {
  if (!a) return S_OK;
  if (a->cLocks) return (HRESULT)0x8002000DL;  // DISP_E_ARRAYISLOCKED
  for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i)
    ClearElement(a, static_cast<char*>(a->pvData) + i * a->cbElements);
  std::free(a->pvData);
  std::free(a);
  return S_OK;
}

HRESULT WINAPI SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** out) {
  if (!source || !out) return E_INVALIDARG;
  SAFEARRAY* a = SafeArrayCreateVector(source->vt, source->rgsabound[0].lLbound, source->rgsabound[0].cElements);
  if (!a) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < source->rgsabound[0].cElements; ++i) {
    const HRESULT hr = CopyElement(source->vt, static_cast<char*>(source->pvData) + i * source->cbElements,
                                   static_cast<char*>(a->pvData) + i * a->cbElements);
    if (FAILED(hr)) {
      SafeArrayDestroy(a);
      return hr;
    }
  }
  *out = a;
  return S_OK;
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY* a) { return a ? a->cDims : 0; }

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* bound) {
  if (!a || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = a->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* bound) {
  if (!a || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = a->rgsabound[0].lLbound + static_cast<LONG>(a->rgsabound[0].cElements) - 1;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* a, LONG* indices, void* out) {
  if (!a || !indices || !out) return E_INVALIDARG;
  if (!InRange(a, indices[0])) return DISP_E_BADINDEX;
  return CopyElement(a->vt, Element(a, indices[0]), out);
}

HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* a, LONG* indices, void* value) {
  if (!a || !indices) return E_INVALIDARG;
  if (!InRange(a, indices[0])) return DISP_E_BADINDEX;
  void* element = Element(a, indices[0]);
  ClearElement(a, element);
  // A BSTR or interface is passed by value, not by address.
  if (a->vt == VT_BSTR || a->vt == VT_DISPATCH || a->vt == VT_UNKNOWN) return CopyElement(a->vt, &value, element);
  return CopyElement(a->vt, value, element);
}

HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* a, void** data) {
  if (!a || !data) return E_INVALIDARG;
  ++a->cLocks;
  *data = a->pvData;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* a) {
  if (!a || !a->cLocks) return E_UNEXPECTED;
  --a->cLocks;
  return S_OK;
}

}  // extern "C"
