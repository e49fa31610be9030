// The FreePortTable, from the listing the library gives through its own
// export, as any other caller would get it.
#include "free_port_table.h"

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "Marquell.h"

namespace marquell {

void FreePortTable::Build() {
  entries_ = {};
  HMODULE self = LoadLibraryA(kSelfLibrary);
  if (!self) return;
  auto getPorts = reinterpret_cast<MARQUELL_GetPortsFn>(GetProcAddress(self, "MARQUELL_GetPorts"));
  std::vector<PortRecord> records(kPortListCapacity);
  int count = kPortListCapacity;
  if (getPorts && getPorts(records.data(), &count) == MARQUELL_OK) {
    for (int i = 0; i < count && i < kPortListCapacity; ++i) {
      const PortRecord& r = records[static_cast<size_t>(i)];
      if (r.comNumber < 0 || r.comNumber >= kPortTableSize) continue;
      Entry& e = entries_[static_cast<size_t>(r.comNumber)];
      e.taken = true;
      const std::string id(r.hardwareId, strnlen(r.hardwareId, sizeof r.hardwareId));
      e.bluetooth = id.find(kBluetoothPortId) != std::string::npos || id.find(kLegacyBluetoothPortId) != std::string::npos;
    }
  }
  FreeLibrary(self);
}

int FreePortTable::LowestFree(int from) const {
  for (int com = from < 0 ? 0 : from; com <= kHighestNewPort; ++com)
    if (!entries_[static_cast<size_t>(com)].taken) return com;
  return 0;
}

}  // namespace marquell
