// The program's one application object and the process entry that hands
// the command line to the class library.  A termination request (SIGTERM,
// SIGINT) closes the main frame as "Exit" does, so the tray icon, the
// service record and the channels go away in order.
#include <signal.h>

#include <string>

#include "Pendry.h"
#include "suite/clock.h"

CPendryApp theApp;

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

DWORD WINAPI CloseOnTermination(LPVOID) {
  const sigset_t set = TerminationSignals();
  int signal = 0;
  {
    suite::clock::BlockingRegion outside;
    sigwait(&set, &signal);
  }
  if (HWND frame = g_hMainFrame) ::PostMessageA(frame, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // Every thread inherits the mask; one of them waits for the signal.
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (HANDLE watcher = ::CreateThread(nullptr, 0, &CloseOnTermination, nullptr, 0, nullptr)) CloseHandle(watcher);
  return AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWDEFAULT);
}
