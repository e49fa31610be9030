// Events, waits, Sleep and the tick count.
//
// A named event is one object for the whole process.  In wall mode it is
// also shared with other processes through a small shared-memory word that
// waiters poll, so a stack process can set an event a program waits on.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kernel.h"
#include "suite/clock.h"

namespace suite::kernel {
namespace {

// The shared state of a named event, as it sits in shared memory.
struct SharedEventWord {
  std::atomic<uint32_t> signaled;
  std::atomic<uint32_t> manualReset;
  std::atomic<uint32_t> ready;
  std::atomic<uint32_t> users;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

std::string ShmName(const std::string& name) {
  std::string out = "/suite-" + std::to_string(getuid()) + "-event-";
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

class Event final : public KObject {
 public:
  Event(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
  ~Event() override { Detach(); }

  // Wall mode, named: maps the shared word, creating it if `create`.
  // Returns false when it does not exist and may not be created.
  bool AttachShared(const std::string& name, bool create, bool* existed) {
    shmName_ = ShmName(name);
    int fd = create ? shm_open(shmName_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600) : -1;
    const bool fresh = fd >= 0;
    if (!fresh) {
      if (create && errno != EEXIST) return false;
      fd = shm_open(shmName_.c_str(), O_RDWR, 0600);
      if (fd < 0) return false;
    }
    if (fresh && ftruncate(fd, sizeof(SharedEventWord)) != 0) {
      close(fd);
      shm_unlink(shmName_.c_str());
      return false;
    }
    void* p = mmap(nullptr, sizeof(SharedEventWord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    shared_ = static_cast<SharedEventWord*>(p);
    if (fresh) {
      shared_->signaled.store(signaled_ ? 1 : 0);
      shared_->manualReset.store(manual_ ? 1 : 0);
      shared_->ready.store(1);
    } else {
      while (shared_->ready.load() == 0) std::this_thread::yield();
      manual_ = shared_->manualReset.load() != 0;
    }
    shared_->users.fetch_add(1);
    *existed = !fresh;
    return true;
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

 private:
  void Detach() {
    if (!shared_) return;
    if (shared_->users.fetch_sub(1) == 1) shm_unlink(shmName_.c_str());
    munmap(shared_, sizeof(SharedEventWord));
    shared_ = nullptr;
  }

  bool manual_;
  bool signaled_;
  SharedEventWord* shared_ = nullptr;
  std::string shmName_;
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
  bool existed = false;
  // Virtual time belongs to one process, so there named events stay local.
  const bool attached = !IsVirtualMode() && event->AttachShared(name, create, &existed);
  if (!attached && (!create || !IsVirtualMode())) {
    SetLastError(create ? ERROR_GEN_FAILURE : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  names[name] = event;
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return NewHandle(event);
}

}  // namespace

DWORD WaitLocked(Guard& lock, std::span<KObject* const> objects, bool waitAll, DWORD milliseconds) {
  ThreadRec* me = CurrentThread();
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
    for (KObject* o : objects) o->AddWaiter(&w);
    Block(lock, w);
    for (KObject* o : objects) o->RemoveWaiter(&w);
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
  // Wakes the threads waiting now (they re-check and take the signal under
  // the same lock hold), then resets.
  auto event = ResolveAs<Event>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard lock(Lock());
  event->Set();
  event->Reset();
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
