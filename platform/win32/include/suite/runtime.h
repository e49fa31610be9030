// The runtime folder: where the suite's processes meet, for named kernel
// objects and local sockets.  It is $SUITE_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/bluetooth-suite, else /tmp/bluetooth-suite-<uid>; made
// on first use, readable by its owner only.  Each test gets a fresh one, so
// two test runs on one computer never see each other's objects.
#pragma once

#include <string>

namespace suite::runtime {

// The folder's path, made if missing.  Empty when it cannot be made or is
// not the caller's own (another user's folder is never trusted).
std::string Folder();

}  // namespace suite::runtime
