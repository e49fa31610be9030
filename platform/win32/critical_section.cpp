// Critical sections: recursive locks whose waiters block in the layer, so a
// thread that sleeps while holding one still lets virtual time move.
#include "kernel.h"

namespace suite::kernel {
namespace {

class CriticalSectionObject final : public KObject {
 public:
  bool IsSignaled(ThreadRec* by) const override { return owner_ == nullptr || owner_ == by; }
  bool Acquire(ThreadRec* by) override {
    owner_ = by;
    ++depth_;
    return true;
  }
  bool Release(ThreadRec* by) {
    if (owner_ != by || depth_ == 0) return false;
    if (--depth_ == 0) {
      owner_ = nullptr;
      SignalChanged();
    }
    return true;
  }

 private:
  ThreadRec* owner_ = nullptr;
  int depth_ = 0;
};

CriticalSectionObject* Get(LPCRITICAL_SECTION section) { return static_cast<CriticalSectionObject*>(section->impl); }

}  // namespace
}  // namespace suite::kernel

using namespace suite::kernel;

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) { section->impl = new CriticalSectionObject; }

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete Get(section);
  section->impl = nullptr;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  KObject* object = Get(section);
  Guard lock(Lock());
  WaitLocked(lock, std::span(&object, 1), false, INFINITE);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  KObject* object = Get(section);
  Guard lock(Lock());
  return WaitLocked(lock, std::span(&object, 1), false, 0) == WAIT_OBJECT_0;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  ThreadRec* me = CurrentThread();
  Guard lock(Lock());
  Get(section)->Release(me);
}

}  // extern "C"
