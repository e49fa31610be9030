// The SDK's delivery thread, tokens and timers.
#include "sdk_runtime.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "suite/clock.h"

namespace tessary {

namespace {

// Held for look-ups and while a runtime is made; nothing under the
// world's lock takes it.
std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::map<btworld::HostLink*, Runtime*>& Runtimes() {
  static auto* runtimes = new std::map<btworld::HostLink*, Runtime*>;
  return *runtimes;
}

std::map<const void*, Runtime*>& Bindings() {
  static auto* bindings = new std::map<const void*, Runtime*>;
  return *bindings;
}

}  // namespace

Runtime& Runtime::Get() {
  btworld::HostLink& link = btworld::LocalHost();
  std::lock_guard<std::mutex> guard(TableLock());
  Runtime*& runtime = Runtimes()[&link];
  // Never destroyed: its thread serves the radio until the process ends.
  if (!runtime) runtime = new Runtime(link);
  return *runtime;
}

Runtime& Runtime::Bind(const void* object) {
  Runtime& runtime = Get();
  std::lock_guard<std::mutex> guard(TableLock());
  Bindings()[object] = &runtime;
  return runtime;
}

Runtime& Runtime::Of(const void* object) {
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Bindings().find(object);
    if (it != Bindings().end()) return *it->second;
  }
  return Get();
}

void Runtime::Unbind(const void* object) {
  std::lock_guard<std::mutex> guard(TableLock());
  Bindings().erase(object);
}

Runtime::Runtime(btworld::HostLink& link) : link_(link) {
  InitializeCriticalSection(&lock_);
  wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  idle_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CreateThread(nullptr, 0, &Runtime::ThreadMain, this, 0, &threadId_);
  link_.Attach(this);
}

uint32_t Runtime::Add(EventTarget* target) {
  EnterCriticalSection(&lock_);
  const uint32_t token = nextToken_++;
  targets_[token] = target;
  LeaveCriticalSection(&lock_);
  return token;
}

void Runtime::Remove(uint32_t token) {
  EnterCriticalSection(&lock_);
  targets_.erase(token);
  std::erase_if(timers_, [token](const Timer& t) { return t.token == token; });
  while (running_ == token && GetCurrentThreadId() != threadId_) {
    LeaveCriticalSection(&lock_);
    WaitForSingleObject(idle_, INFINITE);
    EnterCriticalSection(&lock_);
  }
  LeaveCriticalSection(&lock_);
}

void Runtime::SetTimer(uint32_t token, uint32_t timerId, uint32_t ms) {
  EnterCriticalSection(&lock_);
  std::erase_if(timers_, [&](const Timer& t) { return t.token == token && t.id == timerId; });
  timers_.push_back({token, timerId, suite::clock::Now() + ms});
  SetEvent(wake_);
  LeaveCriticalSection(&lock_);
}

void Runtime::KillTimer(uint32_t token, uint32_t timerId) {
  EnterCriticalSection(&lock_);
  std::erase_if(timers_, [&](const Timer& t) { return t.token == token && t.id == timerId; });
  LeaveCriticalSection(&lock_);
}

void Runtime::Deliver(btworld::HostEvent event) {
  EnterCriticalSection(&lock_);
  queue_.push_back(std::move(event));
  SetEvent(wake_);
  LeaveCriticalSection(&lock_);
}

DWORD WINAPI Runtime::ThreadMain(LPVOID self) {
  static_cast<Runtime*>(self)->Loop();
  return 0;
}

void Runtime::Loop() {
  for (;;) {
    EnterCriticalSection(&lock_);
    std::optional<btworld::HostEvent> event;
    std::optional<Timer> timer;
    DWORD timeout = INFINITE;
    if (!queue_.empty()) {
      event = std::move(queue_.front());
      queue_.pop_front();
    } else if (!timers_.empty()) {
      auto due = std::min_element(timers_.begin(), timers_.end(),
                                  [](const Timer& a, const Timer& b) { return a.at < b.at; });
      const uint64_t now = suite::clock::Now();
      if (due->at <= now) {
        timer = *due;
        timers_.erase(due);
      } else {
        timeout = static_cast<DWORD>(due->at - now);
      }
    }
    if (!event && !timer) {
      LeaveCriticalSection(&lock_);
      WaitForSingleObject(wake_, timeout);
      continue;
    }
    const uint32_t token = event ? event->token : timer->token;
    auto it = targets_.find(token);
    if (it == targets_.end()) {
      LeaveCriticalSection(&lock_);
      continue;
    }
    EventTarget* target = it->second;
    running_ = token;
    ResetEvent(idle_);
    LeaveCriticalSection(&lock_);

    if (event)
      target->OnHostEvent(*event);
    else
      target->OnTimer(timer->id);

    EnterCriticalSection(&lock_);
    running_ = 0;
    SetEvent(idle_);
    LeaveCriticalSection(&lock_);
  }
}

btworld::Uuid ToUuid(const GUID& g) {
  return btworld::Uuid{static_cast<uint8_t>(g.Data1 >> 24), static_cast<uint8_t>(g.Data1 >> 16),
                       static_cast<uint8_t>(g.Data1 >> 8),  static_cast<uint8_t>(g.Data1),
                       static_cast<uint8_t>(g.Data2 >> 8),  static_cast<uint8_t>(g.Data2),
                       static_cast<uint8_t>(g.Data3 >> 8),  static_cast<uint8_t>(g.Data3),
                       g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]};
}

GUID ToGuid(const btworld::Uuid& u) {
  GUID g;
  g.Data1 = static_cast<DWORD>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
  g.Data2 = static_cast<WORD>(u[4] << 8 | u[5]);
  g.Data3 = static_cast<WORD>(u[6] << 8 | u[7]);
  std::memcpy(g.Data4, &u[8], 8);
  return g;
}

btworld::Address ToAddress(const UINT8* bda) {
  btworld::Address a;
  std::memcpy(a.data(), bda, a.size());
  return a;
}

}  // namespace tessary
