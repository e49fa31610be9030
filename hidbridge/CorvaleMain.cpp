// The program's one application object and the process entry that hands
// the command line to the class library.  A termination request (SIGTERM,
// SIGINT), even one during start-up, closes the main frame as "Exit" does,
// so the tray icon, the service record and the channels go away in order.
#include <string>

#include "Pendry.h"

CPendryApp theApp;

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  AfxHandleTerminationRequests();
  return AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWDEFAULT);
}
