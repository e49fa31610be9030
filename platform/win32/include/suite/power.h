// The power supply of a machine, as GetSystemPowerStatus reports it.
// A machine starts on mains power with no battery.
#pragma once

#include <mutex>

#include "winbase_process.h"

namespace suite::power {

class PowerSupply {
 public:
  SYSTEM_POWER_STATUS Status() const;
  void Set(const SYSTEM_POWER_STATUS& status);
  // Conveniences: on mains (with or without a battery), or on a battery
  // at `percent`.
  void OnMains();
  void OnBattery(int percent);

 private:
  mutable std::mutex lock_;
  SYSTEM_POWER_STATUS status_{1, 128, 255, 0, 0xFFFFFFFF, 0xFFFFFFFF};
};

PowerSupply& Current();

}  // namespace suite::power
