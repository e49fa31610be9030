// Inside the in-memory NDIS wrapper: the state of one miniport host, which
// every NDIS handle of that host points at.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "suite/ndis_host.h"

namespace suite::ndis {

struct HostState {
  HostState();
  ~HostState();

  // Serialization: every miniport handler and timer runs inside.
  CRITICAL_SECTION serial;
  // Enter/Leave the serialized context; leaving the outermost level hands
  // over the sends queued meanwhile.
  void Enter();
  void Leave();
  bool InsideOnThisThread() const;
  void DeliverQueuedSends();  // serial held, depth 0 about to be left

  // Driver.
  HMODULE module = nullptr;
  bool registered = false;
  bool wrapperTerminated = false;
  NDIS_MINIPORT_CHARACTERISTICS chars{};
  NDIS_HANDLE adapterContext = nullptr;
  bool initialized = false;
  MiniportHost::Attributes attributes;

  // Configuration.
  std::map<std::u16string, ULONG> config;
  bool failConfigOpen = false;
  bool configOpen = false;
  NDIS_CONFIGURATION_PARAMETER configValue{};

  // Protocol side (guarded by `data`).
  mutable std::mutex data;
  std::vector<IndicatedFrame> frames;
  bool keepFrames = true;
  int receiveCompletes = 0;
  std::vector<NDIS_STATUS> statuses;
  int statusCompletes = 0;
  std::vector<ErrorLogEntry> errorLog;
  std::function<void(const IndicatedFrame&)> receiveListener;
  struct QueuedSend {
    std::vector<uint8_t> frame;
    std::vector<size_t> splitAt;
  };
  std::deque<QueuedSend> queuedSends;
  NDIS_STATUS SendNow(const QueuedSend& send);  // serial held

  // Timers (guarded by `timerLock`), fired by one thread of the host.
  mutable std::mutex timerLock;
  std::map<std::pair<uint64_t, uint64_t>, PNDIS_MINIPORT_TIMER> armed;  // (due, sequence)
  std::map<PNDIS_MINIPORT_TIMER, std::pair<uint64_t, uint64_t>> armedKey;
  uint64_t sequence = 0;
  bool stopping = false;
  HANDLE timerWake = nullptr;
  HANDLE timerThread = nullptr;
  void Arm(PNDIS_MINIPORT_TIMER timer, UINT ms);
  bool Cancel(PNDIS_MINIPORT_TIMER timer);
  void TimerLoop();

  // Work items.
  std::atomic<int> pendingWork{0};
  std::mutex workLock;
  std::vector<HANDLE> workThreads;
  void QueueWork(PWORK_QUEUE_ITEM item);
  void JoinWork();
};

// The host whose miniport is being driven (one per process at a time).
HostState* CurrentHost();
HostState* HostFrom(NDIS_HANDLE handle);

}  // namespace suite::ndis
