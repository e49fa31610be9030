// IDispatch plumbing of the Notes automation objects and the failure
// injection table.
#include "dispatch_object.h"

#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "afxexcept.h"
#include "winnls.h"

namespace notesemu {

namespace {

std::atomic<long> g_live{0};

struct Injection {
  ObjectKind object;
  DISPID id;
  Failure failure;
};

struct Settings {
  std::mutex lock;
  std::vector<Injection> injections;
  std::string userName = "CN=Sam Sample/O=Emulated";
  std::string password;
  std::set<std::pair<int, std::string>> missingViews;
};

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

}  // namespace

long LiveObjects() { return g_live.load(); }

void SetUserName(const std::string& name) {
  std::lock_guard guard(TheSettings().lock);
  TheSettings().userName = name;
}
void SetPassword(const std::string& password) {
  std::lock_guard guard(TheSettings().lock);
  TheSettings().password = password;
}
std::string CurrentUserName() {
  std::lock_guard guard(TheSettings().lock);
  return TheSettings().userName;
}
std::string CurrentPassword() {
  std::lock_guard guard(TheSettings().lock);
  return TheSettings().password;
}

void SetViewMissing(Database db, const std::string& view, bool missing) {
  std::lock_guard guard(TheSettings().lock);
  if (missing) TheSettings().missingViews.insert({static_cast<int>(db), view});
  else TheSettings().missingViews.erase({static_cast<int>(db), view});
}
bool ViewMissing(Database db, const std::string& view) {
  std::lock_guard guard(TheSettings().lock);
  return TheSettings().missingViews.count({static_cast<int>(db), view}) > 0;
}

void InjectFailure(ObjectKind object, DISPID id, const Failure& failure) {
  std::lock_guard guard(TheSettings().lock);
  TheSettings().injections.push_back({object, id, failure});
}

void ClearFailures() {
  std::lock_guard guard(TheSettings().lock);
  TheSettings().injections.clear();
}

bool TakeFailure(ObjectKind kind, DISPID id, Failure& out) {
  std::lock_guard guard(TheSettings().lock);
  for (Injection& i : TheSettings().injections) {
    if (i.object != kind || i.id != id || i.failure.times == 0) continue;
    if (i.failure.skip > 0) {
      --i.failure.skip;
      return false;
    }
    if (i.failure.times > 0) --i.failure.times;
    out = i.failure;
    return true;
  }
  return false;
}

std::string Narrow(const OLECHAR* text, size_t length) {
  if (!text || !length) return {};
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

DispatchObject::DispatchObject(ObjectKind kind) : kind_(kind) { ++g_live; }
DispatchObject::~DispatchObject() { --g_live; }

HRESULT WINAPI DispatchObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG WINAPI DispatchObject::AddRef() { return ++refs_; }

ULONG WINAPI DispatchObject::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT WINAPI DispatchObject::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}
HRESULT WINAPI DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT WINAPI DispatchObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT WINAPI DispatchObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                      EXCEPINFO* excepInfo, UINT*) {
  // Arguments come last first; hand them over in the caller's order.
  std::vector<VARIANT> args;
  if (params)
    for (UINT i = params->cArgs; i-- > 0;) {
      const VARIANT* a = &params->rgvarg[i];
      args.push_back(a->vt == (VT_BYREF | VT_VARIANT) ? *a->pvarVal : *a);
    }
  VARIANT value;
  VariantInit(&value);
  auto raise = [&](WORD code, const std::string& source, const std::string& description) {
    VariantClear(&value);
    if (excepInfo) {
      std::memset(excepInfo, 0, sizeof *excepInfo);
      excepInfo->wCode = code;
      excepInfo->bstrSource = source.empty() ? nullptr : Widen(source);
      excepInfo->bstrDescription = description.empty() ? nullptr : Widen(description);
    }
    return DISP_E_EXCEPTION;
  };
  Failure failure;
  const bool inject = TakeFailure(kind_, id, failure);
  if (inject) {
    switch (failure.kind) {
      case FailureKind::DispatchException: return raise(failure.code, failure.source, failure.description);
      case FailureKind::FailedStatus: return failure.status;
      case FailureKind::FrameworkException: AfxThrowNotSupportedException();
      case FailureKind::Foreign: throw std::logic_error("injected failure");
      case FailureKind::WrongType: break;
    }
  }
  HRESULT hr;
  try {
    hr = Call(id, flags, args, value);
  } catch (const NotesError& e) {
    return raise(e.code, "Notes", e.description);
  } catch (const std::exception& e) {
    return raise(4000, "Notes", e.what());
  }
  if (FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  if (inject) {  // WrongType: text where something else belongs, even inside an array
    if ((value.vt & VT_ARRAY) && value.parray && value.parray->rgsabound[0].cElements > 0) {
      VARIANT text;
      VariantInit(&text);
      SetText(text, "wrong type");
      LONG first = value.parray->rgsabound[0].lLbound;
      SafeArrayPutElement(value.parray, &first, &text);
      VariantClear(&text);
    } else {
      VariantClear(&value);
      SetText(value, "wrong type");
    }
  }
  if (result) *result = value;
  else VariantClear(&value);
  return S_OK;
}

std::string DispatchObject::Text(std::span<VARIANT> args, size_t i) {
  if (i >= args.size()) throw NotesError{4000, "Missing argument"};
  const VARIANT& v = args[i];
  if (v.vt == VT_BSTR) return Narrow(v.bstrVal, SysStringLen(v.bstrVal));
  if (v.vt == VT_EMPTY) return {};
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) throw NotesError{4000, "Type mismatch"};
  std::string out = Narrow(text.bstrVal, SysStringLen(text.bstrVal));
  VariantClear(&text);
  return out;
}

bool DispatchObject::Flag(std::span<VARIANT> args, size_t i) {
  if (i >= args.size()) return false;
  VARIANT b;
  VariantInit(&b);
  if (FAILED(VariantChangeType(&b, &args[i], 0, VT_BOOL))) throw NotesError{4000, "Type mismatch"};
  return b.boolVal != 0;
}

void DispatchObject::SetText(VARIANT& v, const std::string& text) {
  VariantClear(&v);
  v.vt = VT_BSTR;
  v.bstrVal = Widen(text);
}

void DispatchObject::SetObject(VARIANT& v, DispatchObject* object) {
  VariantClear(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
}

void DispatchObject::SetNothing(VARIANT& v) {
  VariantClear(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = nullptr;
}

}  // namespace notesemu
