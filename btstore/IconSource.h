// CIconSource: the resource library's icons for a class of device and for
// a service class, from the older or the newer icon set by the Windows
// version; and the version code that chooses between the sets.
#pragma once

#include <memory>

#include "ResourceScope.h"
#include "store_values.h"

namespace btstore {

// 1, 2, 3: the 9x family (4.10 is 2, 4.90 is 3); 4, 5, 6: NT 4.0, 5.0,
// 5.1; 0 for anything else or when the version cannot be read.
int OsVersionCode();
int OsVersionCode(const OSVERSIONINFOA& info);

// Icon identifiers; code 6 picks the newer set.
int ClassIconId(const DevClass& devClass, int versionCode);
int ServiceIconId(uint32_t uuid, int versionCode);

class CIconSource {
 public:
  CIconSource();

  // Null icons when the library cannot be loaded.
  HICON LoadServiceIcon(uint32_t uuid);
  HICON LoadClassIcon(const DevClass& devClass);
  int ServiceIconId(uint32_t uuid) const { return btstore::ServiceIconId(uuid, version_); }
  int ClassIconId(const DevClass& devClass) const { return btstore::ClassIconId(devClass, version_); }
  int VersionCode() const { return version_; }

 private:
  HICON Load(int id);

  std::unique_ptr<CResourceScope> scope_;
  int version_;
};

}  // namespace btstore
