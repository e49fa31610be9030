// The program's one application object and the process entry that hands
// the command line to the class library.
#include <string>

#include "Pendry.h"

CPendryApp theApp;

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWDEFAULT);
}
