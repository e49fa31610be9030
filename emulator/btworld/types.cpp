// Text forms and conversions of the world's basic values.
#include "types.h"

#include <cstdio>

namespace btworld {

std::string AddressText(const Address& a) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

Uuid BaseUuid(uint32_t shortUuid) {
  return Uuid{static_cast<uint8_t>(shortUuid >> 24), static_cast<uint8_t>(shortUuid >> 16),
              static_cast<uint8_t>(shortUuid >> 8), static_cast<uint8_t>(shortUuid),
              0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};
}

int64_t ShortUuid(const Uuid& uuid) {
  const Uuid base = BaseUuid(0);
  for (size_t i = 4; i < 16; ++i)
    if (uuid[i] != base[i]) return -1;
  return static_cast<int64_t>(uuid[0]) << 24 | uuid[1] << 16 | uuid[2] << 8 | uuid[3];
}

}  // namespace btworld
