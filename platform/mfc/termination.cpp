// Termination requests: SIGTERM and SIGINT (Ctrl+C) to a program become
// its normal close, WM_CLOSE to the application's main window, as "Exit"
// would send.  One thread waits for the signals; the application thread
// delivers the request, at once when its main window exists, else as soon
// as it has one, so a request that comes during start-up is not lost.
#include <atomic>
#include <mutex>

#include <signal.h>

#include "afximpl.h"
#include "suite/clock.h"

namespace {

std::atomic<bool> g_requested{false};
std::atomic<DWORD> g_appThread{0};

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

DWORD WINAPI WaitForTermination(LPVOID) {
  const sigset_t set = TerminationSignals();
  for (;;) {
    int signal = 0;
    {
      suite::clock::BlockingRegion outside;
      if (sigwait(&set, &signal) != 0) continue;
    }
    g_requested = true;
    // Wakes the application thread's message loop to deliver it.
    if (const DWORD thread = g_appThread) ::PostThreadMessageA(thread, WM_NULL, 0, 0);
  }
}

}  // namespace

void AfxHandleTerminationRequests() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_appThread = ::GetCurrentThreadId();
    // Every thread started from here on inherits the mask, so only the
    // waiting thread takes the signals.
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (HANDLE waiter = ::CreateThread(nullptr, 0, WaitForTermination, nullptr, 0, nullptr)) ::CloseHandle(waiter);
  });
}

BOOL AfxTerminationRequested() { return g_requested ? TRUE : FALSE; }

void AfxDeliverTermination(CWinApp& app, bool loopRunning) {
  if (!g_requested) return;
  CWnd* main = app.m_pMainWnd;
  if (main && main->m_hWnd && ::IsWindow(main->m_hWnd)) {
    g_requested = false;
    ::PostMessageA(main->m_hWnd, WM_CLOSE, 0, 0);
  } else if (loopRunning && !main) {
    // Running without a main window: the loop's end is the program's.
    g_requested = false;
    ::PostQuitMessage(0);
  }
}
