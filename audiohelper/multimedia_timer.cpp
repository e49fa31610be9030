// The multimedia timer exports: the system timer at its finest period
// while enabled.
#include "Cantrel.h"
#include "cantrel_state.h"

using cantrel::Shared;
using cantrel::Tables;

int cantrel::DisableTimer() {
  if (!Shared().g_bTimerEnabled.load()) return 0;
  const MMRESULT result = timeEndPeriod(Tables().timerCaps.wPeriodMin);
  Shared().g_bTimerEnabled.store(0);
  return static_cast<int>(result);
}

extern "C" {

int EnableMultimediaTimer(void) {
  cantrel::AttachThread();
  auto& enabled = Shared().g_bTimerEnabled;
  if (!enabled.load()) enabled.store(timeBeginPeriod(Tables().timerCaps.wPeriodMin) == TIMERR_NOERROR ? 1 : 0);
  return enabled.load();
}

int DisableMultimediaTimer(void) {
  cantrel::AttachThread();
  return cantrel::DisableTimer();
}

int IsMultimediaTimerEnabled(void) {
  cantrel::AttachThread();
  return Shared().g_bTimerEnabled.load();
}

}  // extern "C"
