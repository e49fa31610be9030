// Activation contexts: manifests read from a module's resources or a file,
// a stack of activations per thread, and the common controls version that
// windows created under them get.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "suite/activation.h"
#include "winbase.h"
#include "winbase_actctx.h"
#include "winresource.h"

namespace suite::actctx {
namespace {

struct Context {
  int version = 5;
  HMODULE module = nullptr;  // held while the context lives
  ~Context() {
    if (module) FreeLibrary(module);
  }
};

struct Table {
  std::mutex lock;
  std::map<ULONG_PTR, std::pair<std::shared_ptr<Context>, int>> handles;  // context, references
  ULONG_PTR nextHandle = 0x4C00;
};

Table& TheTable() {
  static Table table;
  return table;
}

std::shared_ptr<Context> Resolve(HANDLE handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.handles.find(reinterpret_cast<ULONG_PTR>(handle));
  return it == t.handles.end() ? nullptr : it->second.first;
}

struct Activation {
  ULONG_PTR cookie;
  std::shared_ptr<Context> context;
};
thread_local std::vector<Activation> t_stack;
std::atomic<ULONG_PTR> g_nextCookie{0x10};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The module's manifest resource `name` (null: resource 1), or "" with the
// error set.
bool ManifestOfModule(HMODULE module, LPCSTR name, std::string* text) {
  HRSRC resource = FindResourceA(module, name ? name : MAKEINTRESOURCE(CREATEPROCESS_MANIFEST_RESOURCE_ID), RT_MANIFEST);
  if (!resource) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  const auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  text->assign(data, SizeofResource(module, resource));
  return true;
}

int ProgramVersion() {
  static const int version = [] {
    std::string text;
    const int v = ManifestOfModule(nullptr, nullptr, &text) ? VersionOfManifest(text) : 0;
    return v ? v : 5;
  }();
  return version;
}

}  // namespace

int VersionOfManifest(const std::string& manifest) {
  const std::string text = Lower(manifest);
  if (text.find("<assembly") == std::string::npos) return 0;
  const size_t name = text.find("\"microsoft.windows.common-controls\"");
  if (name == std::string::npos) return 5;
  // The version attribute of the same assemblyIdentity element.
  const size_t start = text.rfind('<', name);
  const size_t end = text.find('>', name);
  if (start == std::string::npos || end == std::string::npos) return 5;
  const std::string element = text.substr(start, end - start);
  const size_t v = element.find("version=\"");
  if (v == std::string::npos) return 5;
  return std::atoi(element.c_str() + v + 9) >= 6 ? 6 : 5;
}

int CommonControlsVersion() { return t_stack.empty() ? ProgramVersion() : t_stack.back().context->version; }

}  // namespace suite::actctx

using namespace suite::actctx;

extern "C" {

HANDLE WINAPI CreateActCtxA(PCACTCTXA request) {
  if (!request || request->cbSize < offsetof(ACTCTXA, wProcessorArchitecture) ||
      ((request->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) && request->cbSize < offsetof(ACTCTXA, lpApplicationName)) ||
      ((request->dwFlags & ACTCTX_FLAG_HMODULE_VALID) && request->cbSize < sizeof(ACTCTXA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto context = std::make_shared<Context>();
  std::string manifest;
  const bool fromModule = request->dwFlags & (ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID);
  const LPCSTR name = request->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID ? request->lpResourceName : nullptr;
  if (fromModule) {
    HMODULE module = request->dwFlags & ACTCTX_FLAG_HMODULE_VALID ? request->hModule : nullptr;
    if (!module) {
      if (!request->lpSource || !*request->lpSource) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      module = context->module = LoadLibraryA(request->lpSource);
      if (!module) return INVALID_HANDLE_VALUE;
    }
    if (!ManifestOfModule(module, name, &manifest)) return INVALID_HANDLE_VALUE;
  } else {
    std::ifstream in(request->lpSource ? request->lpSource : "");
    if (!in) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    std::ostringstream text;
    text << in.rdbuf();
    manifest = text.str();
  }
  context->version = VersionOfManifest(manifest);
  if (context->version == 0) {
    SetLastError(ERROR_SXS_CANT_GEN_ACTCTX);
    return INVALID_HANDLE_VALUE;
  }
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  const ULONG_PTR handle = t.nextHandle += 4;
  t.handles[handle] = {std::move(context), 1};
  return reinterpret_cast<HANDLE>(handle);
}

void WINAPI AddRefActCtx(HANDLE handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  if (auto it = t.handles.find(reinterpret_cast<ULONG_PTR>(handle)); it != t.handles.end()) ++it->second.second;
}

void WINAPI ReleaseActCtx(HANDLE handle) {
  std::shared_ptr<Context> last;  // freed outside the lock: it may unload a module
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.handles.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.handles.end() || --it->second.second > 0) return;
  last = std::move(it->second.first);
  t.handles.erase(it);
}

BOOL WINAPI ActivateActCtx(HANDLE handle, ULONG_PTR* cookie) {
  auto context = Resolve(handle);
  if (!context || !cookie) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *cookie = g_nextCookie += 4;
  t_stack.push_back({*cookie, std::move(context)});
  return TRUE;
}

BOOL WINAPI DeactivateActCtx(DWORD flags, ULONG_PTR cookie) {
  auto it = std::find_if(t_stack.begin(), t_stack.end(), [&](const Activation& a) { return a.cookie == cookie; });
  if (it == t_stack.end()) {
    SetLastError(ERROR_SXS_INVALID_DEACTIVATION);
    return FALSE;
  }
  if (it + 1 != t_stack.end() && !(flags & DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION)) {
    SetLastError(ERROR_SXS_EARLY_DEACTIVATION);
    return FALSE;
  }
  t_stack.erase(it, t_stack.end());
  return TRUE;
}

BOOL WINAPI GetCurrentActCtx(HANDLE* handle) {
  if (!handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *handle = nullptr;
  if (t_stack.empty()) return TRUE;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (auto& [h, entry] : t.handles)
    if (entry.first == t_stack.back().context) {
      ++entry.second;
      *handle = reinterpret_cast<HANDLE>(h);
      break;
    }
  return TRUE;
}

}  // extern "C"
