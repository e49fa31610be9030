// Reading a DFU file from disk for a download: the suffix from the file's
// tail, then one pass that streams the CRC and keeps the image.  A file
// larger than the radio could take is refused before any of its image is
// read, so a huge file costs one small read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dfu_suffix.h"

namespace fennic {

struct DfuImage {
  int code = 0;  // FENNIC_SUCCESS or the code the file is refused with
  DfuSuffix suffix;
  std::vector<uint8_t> image;  // the file without its suffix
};

// `maxImage`: the most image bytes the device takes.
DfuImage LoadDfuFile(const std::string& path, uint64_t maxImage);

// The engine's code for a suffix check that failed.
int CodeFor(SuffixError error);

}  // namespace fennic
