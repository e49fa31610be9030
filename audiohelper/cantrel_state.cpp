// Loading and unloading: the device tables, the timer capabilities, the
// shared attach count, and the bridges stopped on unload.
//
// Windows counts thread attaches for a library; here the loading thread
// counts at load and every other thread when it first calls in, each
// leaving again when it ends (or, for the loading thread, at unload).
#include "cantrel_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "Cantrel.h"
#include "audio_bridge.h"
#include "suite/runtime.h"

namespace cantrel {
namespace {

SharedValues* MapShared() {
  const std::string folder = suite::runtime::Folder();
  if (!folder.empty()) {
    const int fd = ::open((folder + "/cantrel-shared").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      void* p = nullptr;
      // A new file reads as zeros once it has its size.
      if (::ftruncate(fd, sizeof(SharedValues)) == 0)
        p = ::mmap(nullptr, sizeof(SharedValues), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      ::close(fd);
      if (p && p != MAP_FAILED) return static_cast<SharedValues*>(p);
    }
  }
  static SharedValues local{};
  return &local;
}

void Detach() {
  if (Shared().g_nAttachCount.fetch_sub(1) == 1) DisableTimer();
}

// Marks the threads that are attached; its destructor detaches a thread
// that ends.  (A thread_local with a destructor would pin the library in
// memory, so unloading would never run.)
struct AttachedKey {
  pthread_key_t key{};
  bool made = pthread_key_create(&key, [](void*) { Detach(); }) == 0;
};
AttachedKey& Key() {
  static AttachedKey key;
  return key;
}

bool Attached() { return Key().made && pthread_getspecific(Key().key) != nullptr; }

}  // namespace

ProcessTables& Tables() {
  static ProcessTables tables;
  return tables;
}

SharedValues& Shared() {
  static SharedValues* shared = MapShared();
  return *shared;
}

void AttachThread() {
  if (!Key().made || Attached()) return;
  static char mark;
  pthread_setspecific(Key().key, &mark);
  Shared().g_nAttachCount.fetch_add(1);
}

namespace {

__attribute__((constructor)) void ProcessAttach() {
  ProcessTables& tables = Tables();
  tables.waveIn.resize(waveInGetNumDevs());
  for (UINT i = 0; i < tables.waveIn.size(); ++i)
    if (waveInGetDevCapsA(i, &tables.waveIn[i], sizeof(WAVEINCAPSA)) != MMSYSERR_NOERROR) tables.waveIn[i] = {};
  tables.waveOut.resize(waveOutGetNumDevs());
  for (UINT i = 0; i < tables.waveOut.size(); ++i)
    if (waveOutGetDevCapsA(i, &tables.waveOut[i], sizeof(WAVEOUTCAPSA)) != MMSYSERR_NOERROR)
      tables.waveOut[i] = {};
  // Every process reads the capabilities, so the timer works in each.
  if (timeGetDevCaps(&tables.timerCaps, sizeof(TIMECAPS)) != TIMERR_NOERROR) tables.timerCaps = {};
  AttachThread();
}

__attribute__((destructor)) void ProcessDetach() {
  StopAllBridges();
  if (Attached()) {
    pthread_setspecific(Key().key, nullptr);
    Detach();
  }
  // Threads still attached leave no detach behind in unloaded code.
  if (Key().made) pthread_key_delete(Key().key);
}

}  // namespace
}  // namespace cantrel
