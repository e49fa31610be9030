// Sounds played on a machine (PlaySoundA), in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

namespace suite::sounds {

struct Played {
  std::string sound;  // the file, alias or resource name; "" for a stop
  HMODULE module = nullptr;
  DWORD flags = 0;  // SND_
  uint64_t time = 0;
};
std::vector<Played> Log();
void ClearLog();

}  // namespace suite::sounds
