// CWinThread: worker and user-interface threads of the class library, their
// message loop (thread messages to MapThreadMessage handlers, window
// messages through PreTranslateMessage) and AfxBeginThread.
#include "afximpl.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {
// One slot per thread, so AfxGetThread answers for the calling thread and gives null on a thread
// that no CWinThread has been set for.
thread_local CWinThread* t_thread = nullptr;
}  // namespace

CWinThread* AfxGetThread() {
  if (t_thread) return t_thread;
  // The thread that runs the application is the application's.
  return nullptr;
}

void AfxSetCurrentThread(CWinThread* thread) { t_thread = thread; }

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : proc_(proc), param_(param) {}

// Closing the handle does not end the thread it names. The slot is cleared only when the object
// dies on the thread it stands for; destroyed elsewhere, t_thread holds another value and stays.
CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
  if (t_thread == this) t_thread = nullptr;
}

// First code on the new thread. With proc_ set it is a worker and the procedure's return value is
// the exit code; otherwise InitInstance decides whether Run pumps messages or ExitInstance ends
// the thread at once.
DWORD WINAPI AfxThreadEntry(LPVOID param) {
  auto* thread = static_cast<CWinThread*>(param);
  AfxSetCurrentThread(thread);
  // CreateThread recorded the creator's module state in the object, because the state must be read
  // on the creating thread and applied on this one.
  AfxSetThreadModuleState(thread->moduleState_);
  DWORD exitCode;
  if (thread->proc_) {
    exitCode = thread->proc_(thread->param_);
  } else if (thread->InitInstance()) {
    exitCode = static_cast<DWORD>(thread->Run());
  } else {
    exitCode = static_cast<DWORD>(thread->ExitInstance());
  }
  AfxSetCurrentThread(nullptr);
  // The object may be gone after this line, which is why the exit code was kept in a local.
  if (thread->m_bAutoDelete) thread->Delete();
  return exitCode;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  moduleState_ = AfxGetModuleState();
  // The thread is created suspended whatever the caller asked for, so that m_hThread and
  // m_nThreadID are stored before it can run, use them or delete this object. The caller's own
  // flag then decides whether it is resumed.
  m_hThread = ::CreateThread(security, stackSize, AfxThreadEntry, this, flags | CREATE_SUSPENDED, &m_nThreadID);
  if (!m_hThread) return FALSE;
  if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
  return TRUE;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

int CWinThread::GetThreadPriority() const { return ::GetThreadPriority(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }
DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

// A user-interface thread must override this and return TRUE to reach Run.
BOOL CWinThread::InitInstance() { return FALSE; }
int CWinThread::ExitInstance() { return m_nExitCode; }

int CWinThread::Run() {
  for (;;) {
    MSG msg;
    LONG idle = 0;
    // Idle work runs while the queue is empty and OnIdle asks for more. With the OnIdle below,
    // pass 0 does the work and pass 1 returns FALSE, so PumpMessage then blocks until a message
    // comes.
    while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    // Drains the queue before the idle count starts again at 0. PM_NOREMOVE leaves each message
    // for PumpMessage to take.
    do {
      if (!PumpMessage()) return ExitInstance();
    } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinThread::PumpMessage() {
  if (AfxPumpMessage()) return TRUE;
  // Stored before Run calls ExitInstance, which returns m_nExitCode as the thread's exit code.
  m_nExitCode = AfxLastQuitCode();
  return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  // A message without a window was posted to the thread itself, and DispatchMessage has no window
  // procedure to give it to.
  if (!msg->hwnd) return DispatchThreadMessage(*msg);
  return AfxWalkPreTranslateTree(msg);
}

BOOL CWinThread::DispatchThreadMessage(const MSG& msg) {
  // Searched from the newest entry back, so a later registration for the same message wins.
  for (auto it = threadMessages_.rbegin(); it != threadMessages_.rend(); ++it) {
    if (it->message == msg.message) {
      it->fn(msg.wParam, msg.lParam);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CWinThread::OnIdle(LONG count) {
  if (count > 0) return FALSE;
  // The command user interface of the main window (toolbar buttons ...).
  CWnd* main = GetMainWnd();
  // Only a window of this thread is updated: GetMainWnd may return the application's window, and
  // sending to another thread would wait for that thread.
  if (main && main->m_hWnd && ::IsWindow(main->m_hWnd) &&
      GetWindowThreadProcessId(main->m_hWnd, nullptr) == GetCurrentThreadId()) {
    main->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
  }
  return TRUE;
}

CWnd* CWinThread::GetMainWnd() {
  if (m_pMainWnd) return m_pMainWnd;
  CWinApp* app = AfxGetApp();
  return app && static_cast<CWinThread*>(app) != this ? app->m_pMainWnd : nullptr;
}

void CWinThread::Delete() { delete this; }

// Started suspended so the priority is in place before the procedure runs. If CreateThread fails,
// the unique_ptr frees the object.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
  auto thread = std::make_unique<CWinThread>(proc, param);
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) return nullptr;
  thread->SetThreadPriority(priority);
  // Released before the resume, since a running thread may delete its object at any moment. A
  // caller that needs the pointer later passes CREATE_SUSPENDED and clears m_bAutoDelete before
  // resuming.
  CWinThread* started = thread.release();  // owned by the thread from here on
  if (!(flags & CREATE_SUSPENDED)) started->ResumeThread();
  return started;
}

CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
  CObject* object = threadClass ? threadClass->CreateObject() : nullptr;
  if (!object) return nullptr;
  // The class comes in at run time, so the kind is checked before the static_cast below relies on
  // it.
  if (!object->IsKindOf(RUNTIME_CLASS(CWinThread))) {
    delete object;
    return nullptr;
  }
  std::unique_ptr<CWinThread> thread(static_cast<CWinThread*>(object));
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) return nullptr;
  thread->SetThreadPriority(priority);
  CWinThread* started = thread.release();
  if (!(flags & CREATE_SUSPENDED)) started->ResumeThread();
  return started;
}

void AfxEndThread(UINT exitCode, BOOL deleteThread) {
  // Read first, because the next call clears t_thread. The steps match the end of AfxThreadEntry,
  // which ExitThread never lets the thread reach.
  CWinThread* thread = t_thread;
  AfxSetCurrentThread(nullptr);
  if (thread && deleteThread && thread->m_bAutoDelete) thread->Delete();
  ::ExitThread(exitCode);
}
