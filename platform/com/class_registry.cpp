// The process's class registry: ProgID to CLSID to factory, and the COM
// entry points that use it.
#include <cstdio>
#include <map>
#include <mutex>

#include "objbase.h"
#include "winnls.h"

namespace suite::com {
namespace {

// Keeps a map from case-folded ProgID to CLSID and factory, and answers the COM lookup and
// creation calls from it. Clients turn a ProgID into a CLSID with CLSIDFromProgID and pass that to
// CoCreateInstance, which runs the matching factory. One mutex guards the map for registration,
// removal and both lookups.
struct Entry {
  CLSID clsid;
  ClassFactory factory;
};

struct Registry {
  std::mutex lock;
  std::map<std::string, Entry> byProgId;  // ProgIDs compare without regard to case
};

// Built on first use, so static constructors in other files can register classes whatever their
// order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Folds ASCII letters only and leaves other UTF-8 bytes as they are: "Test.OBJECT" becomes
// "test.object".
std::string Fold(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

void RegisterClass(const std::string& progId, REFCLSID clsid, ClassFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // Registering a ProgID again replaces its earlier entry.
  r.byProgId[Fold(progId)] = Entry{clsid, std::move(factory)};
}

void UnregisterClass(const std::string& progId) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.byProgId.erase(Fold(progId));
}

std::string GuidText(REFGUID g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace suite::com

extern "C" {

HRESULT WINAPI CoInitialize(LPVOID) { return S_OK; }
HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) { return S_OK; }
void WINAPI CoUninitialize(void) {}

HRESULT WINAPI CLSIDFromProgID(const WCHAR* progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  char narrow[256];
  // A failed conversion, such as a name that does not fit the buffer with its terminator, is
  // reported as an invalid class string.
  if (!WideCharToMultiByte(CP_UTF8, 0, progId, -1, narrow, sizeof narrow, nullptr, nullptr)) return CO_E_CLASSSTRING;
  auto& r = suite::com::TheRegistry();
  std::lock_guard guard(r.lock);
  const auto it = r.byProgId.find(suite::com::Fold(narrow));
  if (it == r.byProgId.end()) return CO_E_CLASSSTRING;
  *clsid = it->second.clsid;
  return S_OK;
}

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  suite::com::ClassFactory factory;
  {
    auto& r = suite::com::TheRegistry();
    std::lock_guard guard(r.lock);
    // The map is keyed by ProgID, so a CLSID needs a full scan; if several ProgIDs share it, the
    // last in key order wins.
    for (const auto& [name, entry] : r.byProgId)
      if (entry.clsid == clsid) factory = entry.factory;
  }
  if (!factory) return REGDB_E_CLASSNOTREG;
  // Runs on a copy after the lock is released, so a factory may call the registry itself without
  // deadlocking on the non-recursive mutex.
  return factory(riid, object);
}

}  // extern "C"
