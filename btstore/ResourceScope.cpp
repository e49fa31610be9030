// The process-wide resource library state and its scopes.
#include "ResourceScope.h"

#include <mutex>

#include "afxwin.h"

namespace btstore {
namespace {

// The one owner of the library state.
struct LibraryState {
  std::mutex lock;
  HMODULE instance = nullptr;
  int uses = 0;
  HINSTANCE previousSource = nullptr;  // given back when the last scope ends
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

}  // namespace

CResourceScope::CResourceScope(const char* library) {
  auto& s = State();
  std::lock_guard guard(s.lock);
  if (s.uses == 0 && !s.instance) {
    s.instance = LoadLibraryA(library);
    if (s.instance) s.previousSource = AfxGetResourceHandle();
  }
  if (!s.instance) return;
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(s.instance));
  ++s.uses;
  counted_ = true;
}

CResourceScope::~CResourceScope() {
  auto& s = State();
  std::lock_guard guard(s.lock);
  if (!counted_ || !s.instance) return;
  if (--s.uses == 0) {
    // The module's own resources again, not a handle of a freed library.
    AfxSetResourceHandle(s.previousSource);
    FreeLibrary(s.instance);
    s.instance = nullptr;
    s.previousSource = nullptr;
  }
}

bool CResourceScope::IsLoaded() const { return Instance() != nullptr; }

HINSTANCE CResourceScope::Instance() const {
  auto& s = State();
  std::lock_guard guard(s.lock);
  return reinterpret_cast<HINSTANCE>(s.instance);
}

int CResourceScope::UseCount() {
  auto& s = State();
  std::lock_guard guard(s.lock);
  return s.uses;
}

}  // namespace btstore
