// System work items: each runs at passive level on a thread of its own,
// outside the miniport's serialized context.
#include <memory>

#include "host_state.h"

namespace suite::ndis {

void HostState::QueueWork(PWORK_QUEUE_ITEM item) {
  ++pendingWork;
  struct Job {
    HostState* host;
    PWORK_QUEUE_ITEM item;
  };
  auto job = std::make_unique<Job>(Job{this, item});
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        const std::unique_ptr<Job> job(static_cast<Job*>(p));
        HostState* host = job->host;
        PWORK_QUEUE_ITEM item = job->item;
        // The routine may free the item itself, so read nothing after it.
        item->WorkerRoutine(item->Parameter);
        --host->pendingWork;
        return 0;
      },
      job.release(), 0, nullptr);
  std::lock_guard<std::mutex> lock(workLock);
  workThreads.push_back(thread);
}

void HostState::JoinWork() {
  std::vector<HANDLE> threads;
  {
    std::lock_guard<std::mutex> lock(workLock);
    threads.swap(workThreads);
  }
  for (HANDLE t : threads) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
}

}  // namespace suite::ndis

extern "C" {

void ExInitializeWorkItem(PWORK_QUEUE_ITEM Item, PWORKER_THREAD_ROUTINE Routine, PVOID Parameter) {
  Item->List.Flink = Item->List.Blink = nullptr;
  Item->WorkerRoutine = Routine;
  Item->Parameter = Parameter;
}

void ExQueueWorkItem(PWORK_QUEUE_ITEM WorkItem, WORK_QUEUE_TYPE) { suite::ndis::CurrentHost()->QueueWork(WorkItem); }

}  // extern "C"
