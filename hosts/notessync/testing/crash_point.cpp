// A crash point for tests, preloaded into a notessync under test
// (LD_PRELOAD): every call that changes a file (the C library's writes,
// flushes, closes, syncs, renames, removes and truncations) is counted, and
// the process kills itself with SIGKILL just before call number
// $NOTESSYNC_CRASH_AT (0: never).  A kill loses nothing the kernel holds,
// so the syncs themselves are skipped: the loop over every crash point
// stays fast.  The shipped programs never contain it.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

long g_count = 0;

void Step() {
  static const long target = [] {
    const char* at = getenv("NOTESSYNC_CRASH_AT");
    return at ? atol(at) : 0L;
  }();
  if (target > 0 && ++g_count == target) kill(getpid(), SIGKILL);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define FORWARD(ret, name, params, args)                                   \
  extern "C" ret name params {                                             \
    Step();                                                                \
    static const auto real = Next<ret(*) params>(#name);                   \
    return real args;                                                      \
  }

FORWARD(ssize_t, write, (int fd, const void* p, size_t n), (fd, p, n))
FORWARD(ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n))
FORWARD(ssize_t, pwrite, (int fd, const void* p, size_t n, off_t at), (fd, p, n, at))
FORWARD(ssize_t, pwrite64, (int fd, const void* p, size_t n, off64_t at), (fd, p, n, at))
extern "C" int fsync(int) {
  Step();
  return 0;
}

extern "C" int fdatasync(int) {
  Step();
  return 0;
}

FORWARD(int, ftruncate, (int fd, off_t n), (fd, n))
FORWARD(int, ftruncate64, (int fd, off64_t n), (fd, n))
FORWARD(int, rename, (const char* a, const char* b), (a, b))
FORWARD(int, unlink, (const char* p), (p))
FORWARD(int, remove, (const char* p), (p))
FORWARD(size_t, fwrite, (const void* p, size_t s, size_t n, FILE* f), (p, s, n, f))
FORWARD(int, fputs, (const char* s, FILE* f), (s, f))
FORWARD(int, fflush, (FILE * f), (f))
FORWARD(int, fclose, (FILE * f), (f))
