// The cross-process lock: flock(2) on lock files that are never removed
// (removing one would let a later run lock a different file).
#include "store_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "suite/clock.h"

namespace notessync {

StoreLock::~StoreLock() {
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) ::close(*it);  // closing releases the lock
}

bool StoreLock::Acquire(const std::string& path, bool wait, const std::function<void()>& waiting,
                        std::string& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return false;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0 && errno == EWOULDBLOCK) {
    if (!wait) {
      ::close(fd);
      error = "another notessync is writing to this store (" + path + ")";
      return false;
    }
    if (waiting) waiting();
    suite::clock::BlockingRegion blocked;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
  }
  if (rc != 0) {
    error = "cannot lock " + path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  held_.push_back(fd);
  return true;
}

}  // namespace notessync
