// Files written whole or not at all: a scratch file beside the target,
// flushed to the disk, renamed over the target, and the folder flushed, so
// that after a crash at any point the target holds the old content or the
// new one.
#pragma once

#include <string>
#include <string_view>

namespace notessync {

// False with `error` (the target is then untouched).
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace notessync
