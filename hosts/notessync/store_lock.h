// One writer at a time across processes: an exclusive lock on a lock file
// beside the Notes data file, and one in the synchronisation folder.  The
// kernel drops a lock when its holder exits or dies, so a run that crashed
// never leaves the store locked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace notessync {

class StoreLock {
 public:
  StoreLock() = default;
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  // Locks `path` (created when missing) in addition to what is held.  When
  // another process holds it: with `wait`, calls `waiting` once and blocks
  // until it is free; without, fails.  False with `error`.
  bool Acquire(const std::string& path, bool wait, const std::function<void()>& waiting, std::string& error);

 private:
  std::vector<int> held_;
};

}  // namespace notessync
