// Events, waits, Sleep and the tick count.
//
// A named event is one object for the whole process.  In wall mode it is
// also shared with other processes: its state is a small word in a file of
// the runtime folder that waiters poll, so a stack process can set an event
// a program waits on.  Every process that holds the event keeps a shared
// lock on that file; the kernel drops the lock of a process that dies, so
// a name nobody alive holds starts afresh, however its last holder ended.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kernel.h"
#include "suite/clock.h"
#include "suite/runtime.h"

namespace suite::kernel {
namespace {

// The shared state of a named event, as it sits in its file.
struct SharedEventWord {
  std::atomic<uint32_t> signaled;
  std::atomic<uint32_t> manualReset;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

std::string FileName(const std::string& name) {
  std::string out = "event-";
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Serialises, across processes, the moments when a holder comes or goes.
class NamesGuard {
 public:
  explicit NamesGuard(const std::string& folder)
      : fd_(::open((folder + "/events.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~NamesGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  NamesGuard(const NamesGuard&) = delete;
  NamesGuard& operator=(const NamesGuard&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

class Event final : public KObject {
 public:
  Event(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
  ~Event() override { Detach(); }

  enum class Attach { created, existed, missing, failed };

  // Wall mode, named: joins the shared word, making it afresh when no live
  // process holds it and `create` allows.
  Attach AttachShared(const std::string& name, bool create) {
    const std::string folder = suite::runtime::Folder();
    if (folder.empty()) return Attach::failed;
    NamesGuard guard(folder);
    if (!guard.Held()) return Attach::failed;
    path_ = folder + "/" + FileName(name);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd_ < 0) return errno == ENOENT ? Attach::missing : Attach::failed;
    // An exclusive lock succeeds only when nobody holds the event.
    const bool alone = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (alone && !create) {
      Release();
      return Attach::missing;
    }
    if (alone && (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, sizeof(SharedEventWord)) != 0)) {
      Release();
      return Attach::failed;
    }
    void* p = ::mmap(nullptr, sizeof(SharedEventWord), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED || ::flock(fd_, LOCK_SH) != 0) {
      if (p != MAP_FAILED) ::munmap(p, sizeof(SharedEventWord));
      Release();
      return Attach::failed;
    }
    shared_ = static_cast<SharedEventWord*>(p);
    if (alone) {
      shared_->signaled.store(signaled_ ? 1 : 0);
      shared_->manualReset.store(manual_ ? 1 : 0);
      return Attach::created;
    }
    manual_ = shared_->manualReset.load() != 0;
    return Attach::existed;
  }

  bool IsSignaled(ThreadRec*) const override { return shared_ ? shared_->signaled.load() != 0 : signaled_; }

  bool Acquire(ThreadRec*) override {
    if (manual_) return true;
    if (!shared_) {
      signaled_ = false;
      return true;
    }
    uint32_t expected = 1;
    return shared_->signaled.compare_exchange_strong(expected, 0);
  }

  bool NeedsPolling() const override { return shared_ != nullptr; }

  void Set() {
    if (shared_)
      shared_->signaled.store(1);
    else
      signaled_ = true;
    SignalChanged();
  }

  void Reset() {
    if (shared_)
      shared_->signaled.store(0);
    else
      signaled_ = false;
  }

  // Releases the threads waiting now, as a set that is reset at once would:
  // every waiter of a manual-reset event, the first of an auto-reset one.
  // The signal is handed to them directly, so it cannot be missed.  Only
  // this process's waiters see a pulse.
  void Pulse() {
    for (Waiter* w : std::vector<Waiter*>(Waiters())) {
      if (w->woken || w->objects.empty()) continue;
      if (w->waitAll) {
        bool others = true;
        for (KObject* o : w->objects) others = others && (o == this || o->IsSignaled(w->thread));
        if (!others) continue;
        for (KObject* o : w->objects)
          if (o != this) o->Acquire(w->thread);
      }
      w->pulsedBy = this;
      Wake(*w);
      if (!manual_) break;
    }
    Reset();
  }

 private:
  void Release() {
    ::close(fd_);
    fd_ = -1;
  }

  void Detach() {
    if (!shared_) return;
    ::munmap(shared_, sizeof(SharedEventWord));
    shared_ = nullptr;
    // The last holder removes the file; one that dies leaves it, and the
    // next creator starts it afresh.
    const std::string folder = suite::runtime::Folder();
    NamesGuard guard(folder);
    if (guard.Held() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    Release();
  }

  bool manual_;
  bool signaled_;
  SharedEventWord* shared_ = nullptr;
  int fd_ = -1;
  std::string path_;
};

// Named events of this process, by name.
std::map<std::string, std::weak_ptr<Event>>& Names() {
  static std::map<std::string, std::weak_ptr<Event>> names;
  return names;
}

HANDLE OpenOrCreate(const char* name, bool create, bool manual, bool initial) {
  Guard lock(Lock());
  auto& names = Names();
  if (auto it = names.find(name); it != names.end()) {
    if (auto existing = it->second.lock()) {
      SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
      return NewHandle(existing);
    }
  }
  auto event = std::make_shared<Event>(manual, initial);
  // Virtual time belongs to one process, so there named events stay local.
  const Event::Attach attach =
      IsVirtualMode() ? (create ? Event::Attach::created : Event::Attach::missing) : event->AttachShared(name, create);
  if (attach == Event::Attach::missing || attach == Event::Attach::failed) {
    SetLastError(attach == Event::Attach::missing ? ERROR_FILE_NOT_FOUND : ERROR_GEN_FAILURE);
    return nullptr;
  }
  names[name] = event;
  SetLastError(attach == Event::Attach::existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return NewHandle(event);
}

}  // namespace

DWORD WaitLocked(Guard& lock, std::span<KObject* const> objects, bool waitAll, DWORD milliseconds) {
  ThreadRec* me = CurrentThread();
  if (milliseconds != 0) JoinCountLocked(me);  // a mere poll is no wait
  const uint64_t deadline = milliseconds == INFINITE ? kNoDeadline : NowLocked() + milliseconds;
  bool polling = false;
  for (KObject* o : objects) polling |= o->NeedsPolling();
  for (;;) {
    if (waitAll) {
      bool all = true;
      for (KObject* o : objects) all = all && o->IsSignaled(me);
      if (all) {
        bool taken = true;
        for (KObject* o : objects) taken = o->Acquire(me) && taken;
        if (taken) return WAIT_OBJECT_0;
      }
    } else {
      for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->IsSignaled(me) && objects[i]->Acquire(me)) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
    const uint64_t now = NowLocked();
    if (deadline != kNoDeadline && now >= deadline) return WAIT_TIMEOUT;
    Waiter w;
    w.deadline = polling ? std::min(deadline, now + 5) : deadline;
    w.objects = objects;
    w.waitAll = waitAll;
    for (KObject* o : objects) o->AddWaiter(&w);
    Block(lock, w);
    for (KObject* o : objects) o->RemoveWaiter(&w);
    if (w.pulsedBy) {
      for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] == w.pulsedBy) return WAIT_OBJECT_0 + (waitAll ? 0 : static_cast<DWORD>(i));
    }
  }
}

}  // namespace suite::kernel

using namespace suite::kernel;

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name && *name) return OpenOrCreate(name, true, manualReset != FALSE, initialState != FALSE);
  SetLastError(ERROR_SUCCESS);
  return NewHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenOrCreate(name, false, false, false);
}

BOOL WINAPI SetEvent(HANDLE handle) {
  auto event = ResolveAs<Event>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard lock(Lock());
  event->Set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle) {
  auto event = ResolveAs<Event>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard lock(Lock());
  event->Reset();
  return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE handle) {
  auto event = ResolveAs<Event>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard lock(Lock());
  event->Pulse();
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KObject>> owned;
  if (!ResolveAll(std::span(handles, count), owned)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::vector<KObject*> objects;
  for (auto& o : owned) objects.push_back(o.get());
  Guard lock(Lock());
  return WaitLocked(lock, objects, waitAll != FALSE, milliseconds);
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  Guard lock(Lock());
  Waiter w;
  w.deadline = milliseconds == INFINITE ? kNoDeadline : NowLocked() + milliseconds;
  Block(lock, w);
}

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(suite::clock::Now()); }
ULONGLONG WINAPI GetTickCount64(void) { return suite::clock::Now(); }

}  // extern "C"
