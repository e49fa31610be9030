// The SDK's runtime: its connection to the stack (a HostLink), the tokens
// that name the SDK objects to the stack, and the delivery thread on which
// every callback of its SDK objects runs, in the order the stack sent them,
// together with the objects' timers.  There is one runtime per local radio:
// an SDK object acts for the radio of the machine whose thread created it,
// and its callbacks run on a thread of that machine.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "BtIfDefinitions.h"
#include "host_link.h"
#include "windows.h"

namespace tessary {

class EventTarget {
 public:
  virtual ~EventTarget() = default;
  virtual void OnHostEvent(const btworld::HostEvent& event) = 0;
  virtual void OnTimer(uint32_t timerId) {}
};

class Runtime : public btworld::HostSink {
 public:
  // The runtime of the calling thread's machine's radio, made on first use
  // (its delivery thread then belongs to that machine).
  static Runtime& Get();
  // For objects whose layout has no room for a runtime: Bind notes the
  // calling thread's runtime as the object's, Of finds it again (or, for an
  // object never bound, the caller's), Unbind forgets it.
  static Runtime& Bind(const void* object);
  static Runtime& Of(const void* object);
  static void Unbind(const void* object);

  btworld::HostLink& Link() { return link_; }

  // Names a target to the stack; events for the token reach it.
  uint32_t Add(EventTarget* target);
  // Forgets a target.  When one of its callbacks runs on the delivery
  // thread and the caller is another thread, waits until it has returned.
  void Remove(uint32_t token);

  // A one-shot timer, delivered like an event; setting it again restarts it.
  void SetTimer(uint32_t token, uint32_t timerId, uint32_t ms);
  void KillTimer(uint32_t token, uint32_t timerId);

  void Deliver(btworld::HostEvent event) override;

 private:
  explicit Runtime(btworld::HostLink& link);
  static DWORD WINAPI ThreadMain(LPVOID self);
  void Loop();

  struct Timer {
    uint32_t token;
    uint32_t id;
    uint64_t at;
  };

  btworld::HostLink& link_;
  CRITICAL_SECTION lock_;
  HANDLE wake_;
  HANDLE idle_;  // manual reset: set while no callback runs
  DWORD threadId_ = 0;
  std::deque<btworld::HostEvent> queue_;
  std::map<uint32_t, EventTarget*> targets_;
  std::vector<Timer> timers_;
  uint32_t nextToken_ = 1;
  uint32_t running_ = 0;
};

// Service class identifiers between the SDK's GUIDs and the stack's UUIDs.
btworld::Uuid ToUuid(const GUID& guid);
GUID ToGuid(const btworld::Uuid& uuid);
btworld::Address ToAddress(const UINT8* bda);

}  // namespace tessary
