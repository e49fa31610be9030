// Cantrel's state: the per-process device tables and timer capabilities,
// filled when the library loads, and the two values every process that has
// the library loaded shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "mmsystem.h"

namespace cantrel {

struct ProcessTables {
  std::vector<WAVEINCAPSA> waveIn;
  std::vector<WAVEOUTCAPSA> waveOut;
  TIMECAPS timerCaps{};
};
ProcessTables& Tables();

// g_nAttachCount and g_bTimerEnabled, in a file of the runtime folder
// mapped by every process (process-local when the folder is unusable).
struct SharedValues {
  std::atomic<int32_t> g_nAttachCount;
  std::atomic<int32_t> g_bTimerEnabled;
};
static_assert(sizeof(SharedValues) == 8 && std::atomic<int32_t>::is_always_lock_free);
SharedValues& Shared();

// Counts the calling thread as attached, once; it detaches when it ends.
void AttachThread();

// DisableMultimediaTimer without attaching the caller (detach uses it).
int DisableTimer();

// The name every search looks for.
inline constexpr char kBtAudioName[] = "Bluetooth Audio";

}  // namespace cantrel
