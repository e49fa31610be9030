// The FreePortTable of the 98/ME port installation: which COM numbers the
// ports present already hold, and which of those are Bluetooth ports.
#pragma once

#include <array>

#include "marquell_constants.h"

namespace marquell {

class FreePortTable {
 public:
  // Fills the table from the library's own port listing, loaded by name;
  // when that is not possible the table stays clear (every number free).
  void Build();

  bool Taken(int com) const { return com >= 0 && com < kPortTableSize && entries_[com].taken; }
  bool IsBluetooth(int com) const { return com >= 0 && com < kPortTableSize && entries_[com].bluetooth; }
  // The lowest number from `from` up to 126 that no port holds; 0 if none.
  int LowestFree(int from) const;

 private:
  struct Entry {
    bool taken = false;
    bool bluetooth = false;
  };
  std::array<Entry, kPortTableSize> entries_{};
};

}  // namespace marquell
