// Loading Marquell.dll and naming its results.
#include "marquell_library.h"

namespace devsetup {

MarquellLibrary::MarquellLibrary() : module_(LoadLibraryA("Marquell.dll")) {}

MarquellLibrary::~MarquellLibrary() {
  if (module_) FreeLibrary(module_);
}

std::string Meaning(int result) {
  switch (result) {
    case MARQUELL_OK: return "done";
    case MARQUELL_FAILED: return "failed (the installer could not do it, or is missing)";
    case MARQUELL_INVALID_ARGUMENT: return "invalid argument";
    case MARQUELL_MORE_DATA: return "more devices than room for them";
    default: return "failed: the modem installer reported " + std::to_string(result);
  }
}

}  // namespace devsetup
