// Modules: LoadLibraryA and friends over dlopen, with the Windows module
// names mapped to our shared objects, reference counts, and in-process
// stand-ins registered by tests.
//
// A module's record outlives its unloading (the count at zero), so that a
// handle freed once more, or kept after the free, names no other module.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "suite/modules.h"
#include "winbase.h"

namespace suite::modules {
namespace {

struct Module {
  std::string key;   // lower-case base name without extension
  std::string path;  // the shared object, or "" for stand-ins
  void* dl = nullptr;
  const std::map<std::string, void*>* exports = nullptr;  // stand-ins
  int references = 0;  // 0: not loaded
};

struct Table {
  std::mutex lock;
  std::vector<std::unique_ptr<Module>> loaded;
  std::map<std::string, std::map<std::string, void*>> standIns;
  Module program;
};

Table& TheTable() {
  static Table table;
  return table;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// "C:\\Program Files\\X\\Snarel.DLL" -> ("C:\\Program Files\\X", "snarel").
std::pair<std::string, std::string> Split(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string lower = Lower(base);
  const bool sharedObject = lower.ends_with(".so");
  for (const char* ext : {".dll", ".drv", ".exe", ".sys", ".so"}) {
    const size_t n = std::strlen(ext);
    if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) {
      lower.resize(lower.size() - n);
      break;
    }
  }
  if (sharedObject && lower.starts_with("lib")) lower = lower.substr(3);
  return {folder, lower};
}

// Windows' own modules are all the platform library here, so that code
// that looks a function up in "Kernel32" at run time finds ours.
bool IsSystemModule(const std::string& key) {
  static const char* const names[] = {"kernel32", "user32", "advapi32", "gdi32", "shell32", "comctl32",
                                      "comdlg32", "winmm", "setupapi", "cfgmgr32", "shlwapi", "ntdll",
                                      "version", "riched20", "riched32", "ws2_32", "wsock32", "imm32"};
  for (const char* n : names)
    if (key == n) return true;
  return false;
}

std::string PlatformLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&IsSystemModule), &info) && info.dli_fname) return info.dli_fname;
  return "";
}

std::string FindIn(const std::string& folder, const std::string& key) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return "";
  const std::string wanted = "lib" + key + ".so";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (Lower(entry.path().filename().string()) == wanted) return entry.path().string();
  }
  return "";
}

// The record of the module, loaded or not.
Module* Record(Table& t, const std::string& key) {
  for (auto& m : t.loaded)
    if (m->key == key) return m.get();
  return nullptr;
}

Module* Find(Table& t, const std::string& key) {
  Module* m = Record(t, key);
  return m && m->references > 0 ? m : nullptr;
}

// The loaded module (or the program) a handle names; null for anything
// else, an unloaded module's handle included.
Module* FromHandle(Table& t, HMODULE h) {
  if (!h || h == reinterpret_cast<HMODULE>(&t.program)) return &t.program;
  for (auto& m : t.loaded)
    if (reinterpret_cast<HMODULE>(m.get()) == h) return m->references > 0 ? m.get() : nullptr;
  return nullptr;
}

bool IsKnownHandle(Table& t, HMODULE h) {
  return std::any_of(t.loaded.begin(), t.loaded.end(),
                     [h](const std::unique_ptr<Module>& m) { return reinterpret_cast<HMODULE>(m.get()) == h; });
}

// Marks the record loaded (lock held) and returns its handle.
HMODULE Loaded(Table& t, const std::string& key, std::string path, void* dl,
               const std::map<std::string, void*>* exports) {
  Module* m = Record(t, key);
  if (!m) {
    t.loaded.push_back(std::make_unique<Module>());
    m = t.loaded.back().get();
    m->key = key;
  }
  m->path = std::move(path);
  m->dl = dl;
  m->exports = exports;
  m->references = 1;
  return reinterpret_cast<HMODULE>(m);
}

}  // namespace

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) && info.dli_fname)
    return std::filesystem::path(info.dli_fname).parent_path().string();
  return ".";
}

std::string Locate(const std::string& name) {
  auto [folder, key] = Split(name);
  if (key.empty()) return "";
  if (IsSystemModule(key)) return PlatformLibrary();
  if (const char* env = std::getenv("SUITE_MODULE_PATH")) {
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      if (auto found = FindIn(list.substr(start, colon - start), key); !found.empty()) return found;
      start = colon + 1;
    }
  }
  // A folder the caller names counts only when it is absolute: a relative
  // one would reach wherever the current directory happens to be.
  if (folder.starts_with('/'))
    if (auto found = FindIn(folder, key); !found.empty()) return found;
  return FindIn(ModuleFolder(), key);
}

InProcessModule::InProcessModule(std::string name, std::map<std::string, void*> exports)
    : key_(Split(name).second) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.standIns[key_] = std::move(exports);
}

InProcessModule::~InProcessModule() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.standIns.erase(key_);
  if (Module* m = Find(t, key_); m && m->exports) {
    m->references = 0;
    m->exports = nullptr;
  }
}

HMODULE FromAddress(const void* address) {
  Table& t = TheTable();
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname) {
    std::lock_guard<std::mutex> guard(t.lock);
    std::error_code ec;
    for (auto& m : t.loaded)
      if (m->references > 0 && !m->path.empty() && std::filesystem::equivalent(m->path, info.dli_fname, ec))
        return reinterpret_cast<HMODULE>(m.get());
  }
  return reinterpret_cast<HMODULE>(&t.program);
}

}  // namespace suite::modules

using namespace suite::modules;

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string key = Split(fileName).second;
  if (key.empty()) {  // "", or a folder without a file name
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (Module* m = Find(t, key)) {
      ++m->references;
      return reinterpret_cast<HMODULE>(m);
    }
    if (auto it = t.standIns.find(key); it != t.standIns.end()) return Loaded(t, key, "", nullptr, &it->second);
  }
  const std::string path = Locate(fileName);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // dlopen runs the module's initialisers, which may load modules too: not
  // under the table lock.
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(t.lock);
  if (Module* m = Find(t, key)) {  // another thread won the race
    dlclose(dl);
    ++m->references;
    return reinterpret_cast<HMODULE>(m);
  }
  return Loaded(t, key, path, dl, nullptr);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  Table& t = TheTable();
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    Module* m = module ? FromHandle(t, module) : nullptr;
    if (!m || m == &t.program) {
      // A module already unloaded is not unloaded again.
      SetLastError(module && IsKnownHandle(t, module) ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--m->references > 0) return TRUE;
    dl = m->dl;
    m->dl = nullptr;
    m->exports = nullptr;
  }
  if (dl) dlclose(dl);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Module* m = FromHandle(t, module);
  if (!m || !procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(m ? ERROR_PROC_NOT_FOUND : IsKnownHandle(t, module) ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = nullptr;
  if (m->exports) {
    auto it = m->exports->find(procName);
    symbol = it == m->exports->end() ? nullptr : it->second;
  } else if (m == &t.program) {
    symbol = dlsym(RTLD_DEFAULT, procName);
  } else {
    symbol = dlsym(m->dl, procName);
  }
  if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (!moduleName) return reinterpret_cast<HMODULE>(&t.program);
    if (Module* m = Find(t, Split(moduleName).second)) return reinterpret_cast<HMODULE>(m);
  }
  // Windows' own modules are always loaded: load ours once, for good.
  if (IsSystemModule(Split(moduleName).second)) return LoadLibraryA(moduleName);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    Module* m = FromHandle(t, module);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    if (m == &t.program) {
      std::error_code ec;
      path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    } else {
      path = m->path.empty() ? m->key + ".dll" : m->path;
    }
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

// The system folder is the suite's module folder, unless SUITE_SYSTEM_DIR
// names another: system modules the suite loads by path live there.
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  const char* env = std::getenv("SUITE_SYSTEM_DIR");
  const std::string dir = env && *env ? env : ModuleFolder();
  if (!buffer || dir.size() >= size) return static_cast<UINT>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<UINT>(dir.size());
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const char* env = std::getenv("SUITE_WINDOWS_DIR");
  const std::string dir = env && *env ? env : std::filesystem::path(ModuleFolder()).parent_path().string();
  if (!buffer || dir.size() >= size) return static_cast<UINT>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<UINT>(dir.size());
}

}  // extern "C"
