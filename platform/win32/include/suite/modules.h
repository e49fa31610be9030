// Modules beyond what LoadLibraryA offers: the search rule, in-process
// stand-ins for tests, and finding the module an address belongs to.
//
// "Snarel.dll" (any case, any folder) names libSnarel.so, looked for in the
// folders of $SUITE_MODULE_PATH (colon-separated), then in the folder of an
// absolute path the caller gave, then in the folder the platform library
// itself was loaded from (the build's lib folder).  A relative folder in
// the name is not searched: it would depend on the current directory.
#pragma once

#include <map>
#include <string>

#include "windef.h"

namespace suite::modules {

// Registers an in-process module under a Windows module name; LoadLibraryA
// of that name then returns it and GetProcAddress looks its symbols up in
// `exports`.  Lives until the returned object is destroyed.
class InProcessModule {
 public:
  InProcessModule(std::string name, std::map<std::string, void*> exports);
  ~InProcessModule();
  InProcessModule(const InProcessModule&) = delete;
  InProcessModule& operator=(const InProcessModule&) = delete;

 private:
  std::string key_;
};

// The shared-object path LoadLibraryA would load for `name`, or "" when no
// such module is found.
std::string Locate(const std::string& name);

// The module (the program or a loaded library) whose code or data holds
// `address`; the program's own module for addresses in the executable.
HMODULE FromAddress(const void* address);

// The folder the suite's own modules live in.
std::string ModuleFolder();

}  // namespace suite::modules
