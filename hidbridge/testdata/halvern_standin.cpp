// A stand-in for the stack server in tests: copied to "Halvern.exe" and
// started, it forks a child that stays running under that executable name
// (for at most a minute, or until the test ends it by its id, which it
// writes to the file named in HALVERN_PID_FILE) and returns at once.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main() {
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child > 0) {
    if (const char* file = std::getenv("HALVERN_PID_FILE")) {
      if (FILE* f = std::fopen(file, "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(child));
        std::fclose(f);
      }
    }
    return 0;
  }
  setsid();
  // Leave the parent's output to the parent.
  std::freopen("/dev/null", "w", stdout);
  std::freopen("/dev/null", "w", stderr);
  sleep(60);
  return 0;
}
