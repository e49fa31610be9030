// The window observers: a list of callbacks told of every visible change.
#include <mutex>

#include "user.h"

namespace suite::user {
namespace {

// Keeps callbacks under a lock of their own and calls them in the order they were added.
struct Observers {
  std::mutex lock;
  std::vector<std::pair<int, std::pair<WindowObserver, void*>>> list;
  int next = 1;
};

Observers& All() {
  static Observers observers;
  return observers;
}

}  // namespace

int AddWindowObserver(WindowObserver observer, void* context) {
  Observers& o = All();
  std::lock_guard<std::mutex> guard(o.lock);
  o.list.push_back({o.next, {observer, context}});
  // Ids count up from 1 and are not reused.
  return o.next++;
}

void RemoveWindowObserver(int id) {
  Observers& o = All();
  std::lock_guard<std::mutex> guard(o.lock);
  std::erase_if(o.list, [id](const auto& entry) { return entry.first == id; });
}

void NotifyWindowChange(HWND hwnd, WindowChange change) {
  Observers& o = All();
  decltype(o.list) list;
  {
    std::lock_guard<std::mutex> guard(o.lock);
    if (o.list.empty()) return;
    // The calls run on a copy with the lock released, so a callback may itself add or remove
    // observers.
    list = o.list;
  }
  for (const auto& [id, entry] : list) entry.first(entry.second, hwnd, change);
}

}  // namespace suite::user
