// The resource compiler's parse of a script: dialogs, menus, string
// tables, toolbars, images, FILE references and the names it uses.  A
// malformed script is an exception with its line, never a crash.
#include <stdexcept>
#include <string_view>

#include "fuzz_support.h"
#include "suite/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kIcon[] = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  static const suite::res::EmbeddedFile kFiles[] = {{"app.ico", kIcon, sizeof kIcon}, {"page.htm", kIcon, 4}};
  static const suite::res::Symbol kSymbols[] = {{"IDD_MAIN", 100}, {"IDC_OK", 1001}, {"IDR_MENU", 128},
                                                {"IDS_TITLE", 1}, {"IDI_APP", 101}};
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  try {
    (void)suite::res::ParseScript(script, kFiles, kSymbols);
  } catch (const std::runtime_error&) {
    // A script with a fault: the compiler reports it.
  }
  return 0;
}
