// A program on the virtual clock (SUITE_CLOCK=virtual) whose main thread
// never adopts itself.  Its worker sleeps a second at a time; while the
// main thread works outside the layer, no sleep may end, and a sleep of the
// main thread lets exactly its own span pass.  Exits 0 when both hold.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "windows.h"

namespace {
std::atomic<int> g_wakes{0};

DWORD WINAPI Sleeper(LPVOID) {
  for (;;) {
    Sleep(1000);
    ++g_wakes;
  }
}
}  // namespace

int main() {
  const ULONGLONG start = GetTickCount64();
  CreateThread(nullptr, 0, Sleeper, nullptr, 0, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int whileWorking = g_wakes;
  const ULONGLONG worked = GetTickCount64() - start;
  Sleep(2500);
  const int afterSleep = g_wakes;
  const ULONGLONG slept = GetTickCount64() - start;
  std::printf("while working: %d wakes, %llu ms; after Sleep(2500): %d wakes, %llu ms\n", whileWorking,
              static_cast<unsigned long long>(worked),
              afterSleep, static_cast<unsigned long long>(slept));
  std::fflush(stdout);
  std::_Exit(whileWorking == 0 && worked == 0 && afterSleep == 2 && slept == 2500 ? 0 : 1);
}
