// Miniport timers on the suite clock: one thread per host waits in the
// layer until the earliest due time and fires what is due in the
// miniport's serialized context.
#include "host_state.h"
#include "suite/clock.h"

namespace suite::ndis {

void HostState::Arm(PNDIS_MINIPORT_TIMER timer, UINT ms) {
  {
    std::lock_guard<std::mutex> lock(timerLock);
    auto old = armedKey.find(timer);
    if (old != armedKey.end()) {
      armed.erase(old->second);
      armedKey.erase(old);
    }
    const std::pair<uint64_t, uint64_t> key{suite::clock::Now() + ms, ++sequence};
    armed[key] = timer;
    armedKey[timer] = key;
  }
  SetEvent(timerWake);
}

bool HostState::Cancel(PNDIS_MINIPORT_TIMER timer) {
  std::lock_guard<std::mutex> lock(timerLock);
  auto it = armedKey.find(timer);
  if (it == armedKey.end()) return false;
  armed.erase(it->second);
  armedKey.erase(it);
  return true;
}

void HostState::TimerLoop() {
  for (;;) {
    DWORD wait = INFINITE;
    {
      std::lock_guard<std::mutex> lock(timerLock);
      if (stopping) return;
      if (!armed.empty()) {
        const uint64_t due = armed.begin()->first.first;
        const uint64_t now = suite::clock::Now();
        wait = due > now ? static_cast<DWORD>(due - now) : 0;
      }
    }
    if (wait != 0) {
      WaitForSingleObject(timerWake, wait);
      continue;
    }
    Enter();
    for (;;) {
      PNDIS_MINIPORT_TIMER timer = nullptr;
      {
        std::lock_guard<std::mutex> lock(timerLock);
        if (stopping || armed.empty() || armed.begin()->first.first > suite::clock::Now()) break;
        timer = armed.begin()->second;
        armedKey.erase(timer);
        armed.erase(armed.begin());
      }
      timer->Function(nullptr, timer->Context, nullptr, nullptr);
    }
    Leave();
  }
}

}  // namespace suite::ndis

extern "C" {

void NdisMInitializeTimer(PNDIS_MINIPORT_TIMER Timer, NDIS_HANDLE MiniportAdapterHandle,
                          PNDIS_TIMER_FUNCTION TimerFunction, PVOID FunctionContext) {
  Timer->Function = TimerFunction;
  Timer->Context = FunctionContext;
  Timer->Miniport = suite::ndis::HostFrom(MiniportAdapterHandle);
}

void NdisMSetTimer(PNDIS_MINIPORT_TIMER Timer, UINT MillisecondsToDelay) {
  static_cast<suite::ndis::HostState*>(Timer->Miniport)->Arm(Timer, MillisecondsToDelay);
}

void NdisMCancelTimer(PNDIS_MINIPORT_TIMER Timer, PBOOLEAN TimerCancelled) {
  const bool cancelled = Timer->Miniport && static_cast<suite::ndis::HostState*>(Timer->Miniport)->Cancel(Timer);
  if (TimerCancelled) *TimerCancelled = cancelled;
}

}  // extern "C"
