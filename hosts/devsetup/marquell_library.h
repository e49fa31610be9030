// Marquell.dll as the stack's setup loads it: by name, with its exports
// looked up, and the words for what its results mean.
#pragma once

#include <string>

#include <windows.h>

#include "Marquell.h"

namespace devsetup {

class MarquellLibrary {
 public:
  MarquellLibrary();
  ~MarquellLibrary();
  MarquellLibrary(const MarquellLibrary&) = delete;
  MarquellLibrary& operator=(const MarquellLibrary&) = delete;
  bool ok() const { return module_ != nullptr; }

  // The export `name`, or null.
  template <typename Fn>
  Fn Get(const char* name) const {
    return module_ ? reinterpret_cast<Fn>(GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_;
};

// "installed", "failed", "invalid argument" ...; other values are the
// modem installer's own results.
std::string Meaning(int result);

}  // namespace devsetup
