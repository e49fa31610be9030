// The power supply of each machine, and GetSystemPowerStatus over it.
#include "suite/machine.h"
#include "suite/power.h"

namespace suite::power {

SYSTEM_POWER_STATUS PowerSupply::Status() const {
  std::lock_guard<std::mutex> g(lock_);
  return status_;
}

void PowerSupply::Set(const SYSTEM_POWER_STATUS& status) {
  std::lock_guard<std::mutex> g(lock_);
  status_ = status;
}

void PowerSupply::OnMains() { Set({1, 128, 255, 0, 0xFFFFFFFF, 0xFFFFFFFF}); }

void PowerSupply::OnBattery(int percent) {
  const BYTE flag = percent > 66 ? 1 : percent > 5 ? (percent > 33 ? 0 : 2) : 4;
  Set({0, flag, static_cast<BYTE>(percent), 0, static_cast<DWORD>(percent) * 60, 100 * 60});
}

PowerSupply& Current() { return machine::Current()->Get<PowerSupply>(); }

}  // namespace suite::power

extern "C" BOOL WINAPI GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status) {
  if (!status) return FALSE;
  *status = suite::power::Current().Status();
  return TRUE;
}
