// CResourceScope: while one lives, the stack's resource library is this
// module's resource source (dialog templates, strings, bitmaps, icons).
// The library is loaded by the first scope of the process and freed when
// the last one ends.
#pragma once

#include "windows.h"

namespace btstore {

inline constexpr const char* kResourceLibrary = "Omblet.dll";

class CResourceScope {
 public:
  // Loads the library when no scope holds it (`library` names another one,
  // for tests); when it cannot be loaded nothing changes.
  explicit CResourceScope(const char* library = kResourceLibrary);
  virtual ~CResourceScope();
  CResourceScope(const CResourceScope&) = delete;
  CResourceScope& operator=(const CResourceScope&) = delete;

  bool IsLoaded() const;
  HINSTANCE Instance() const;

  // The process-wide use count (0 when the library is not loaded).
  static int UseCount();

 private:
  bool counted_ = false;
};

}  // namespace btstore
