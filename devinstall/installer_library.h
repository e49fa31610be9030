// The NT family's installer library, loaded for one call at a time.
#pragma once

#include <windows.h>

#include "Marquell.h"
#include "marquell_constants.h"

namespace marquell {

class InstallerLibrary {
 public:
  InstallerLibrary() : module_(LoadLibraryA(kInstallerLibrary)) {}
  ~InstallerLibrary() {
    if (module_) FreeLibrary(module_);
  }
  InstallerLibrary(const InstallerLibrary&) = delete;
  InstallerLibrary& operator=(const InstallerLibrary&) = delete;

  // The export, or null when the library or the export is missing.
  template <typename Fn>
  Fn Get(const char* name) const {
    return module_ ? reinterpret_cast<Fn>(GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_;
};

// Calls one export and maps "nonzero for success" to the library's
// results; a missing library or export is a plain failure.
template <typename Fn, typename... Args>
int CallInstaller(const char* name, Args... args) {
  InstallerLibrary library;
  Fn fn = library.Get<Fn>(name);
  if (!fn) return MARQUELL_FAILED;
  return fn(args...) ? MARQUELL_OK : MARQUELL_FAILED;
}

}  // namespace marquell
