// RUNDLL.EXE: runs one entry point of a library from the command line,
// "RUNDLL.EXE <library>,<entry> <arguments>".  The entry gets the rest of
// the line.  Exit code 0 when the entry ran.
#include <cstdio>
#include <string>

#include "installer/wemble.h"

int main(int argc, char** argv) {
  // The command line as one text again: the library's path may hold blanks.
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  const size_t comma = line.find(',');
  if (comma == std::string::npos || comma == 0) {
    std::fprintf(stderr, "usage: RUNDLL.EXE library,entry [arguments]\n");
    return 2;
  }
  const std::string library = line.substr(0, comma);
  std::string rest = line.substr(comma + 1);
  const size_t blank = rest.find(' ');
  const std::string entry = rest.substr(0, blank);
  std::string arguments = blank == std::string::npos ? "" : rest.substr(blank + 1);

  HMODULE module = LoadLibraryA(library.c_str());
  if (!module) {
    std::fprintf(stderr, "RUNDLL: cannot load %s\n", library.c_str());
    return 3;
  }
  auto run = reinterpret_cast<RunDllEntryFn>(GetProcAddress(module, entry.c_str()));
  if (!run) {
    std::fprintf(stderr, "RUNDLL: %s has no entry %s\n", library.c_str(), entry.c_str());
    FreeLibrary(module);
    return 4;
  }
  run(nullptr, reinterpret_cast<HINSTANCE>(module), arguments.data(), SW_SHOWDEFAULT);
  FreeLibrary(module);
  return 0;
}
