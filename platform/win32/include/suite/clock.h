// The suite clock: every time value and every wait of the platform layer.
//
// Wall mode is real time.  Virtual mode is for tests: time stands still
// while any thread the clock knows can run, and jumps to the earliest
// deadline when every such thread is blocked in a wait of the layer.  The
// clock knows the threads started by CreateThread, the process's main
// thread, and any thread that adopts itself.  Another thread (a library's)
// joins the count when it first waits in the layer and leaves it when it
// ends; its timed waits run on wall time and hold virtual time meanwhile.
#pragma once

#include <cstdint>
#include <functional>

namespace suite::clock {

enum class Mode { wall, virtual_time };

// Chosen once, before any other thread starts.  The environment variable
// SUITE_CLOCK=virtual selects virtual mode for a program.
void SetMode(Mode mode);
Mode GetMode();
bool IsVirtual();

// Milliseconds on the suite clock.
uint64_t Now();

// Virtual mode: sets the current time (only forward).
void SetNow(uint64_t ms);

// Makes the calling thread one the clock waits for (virtual mode counts it
// as running unless it is blocked in a wait of the layer).
void AdoptCurrentThread();

// Marks a region in which the calling thread blocks outside the layer (a
// socket read, a foreign lock): the clock treats it as blocked meanwhile.
class BlockingRegion {
 public:
  BlockingRegion();
  ~BlockingRegion();
  BlockingRegion(const BlockingRegion&) = delete;
  BlockingRegion& operator=(const BlockingRegion&) = delete;
};

// Test interface (virtual mode; it adopts the calling thread).
//
// Returns once every other thread the clock knows is blocked, without
// moving time.
void RunUntilIdle();
// Lets `ms` of virtual time pass, then runs until idle.
void AdvanceBy(uint64_t ms);
// Runs, moving time deadline by deadline, until `condition` holds (checked
// whenever the other threads are idle) or `limitMs` has passed.  Returns
// whether the condition held.
bool RunUntil(const std::function<bool()>& condition, uint64_t limitMs);
// The earliest pending deadline of any wait, or UINT64_MAX when there is none.
uint64_t NextDeadline();
// Threads the clock knows that are not blocked (the caller included).
int RunnableThreads();

}  // namespace suite::clock
