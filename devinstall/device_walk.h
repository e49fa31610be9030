// The depth-first walk of the device tree behind the port and modem
// listings.
#pragma once

#include <functional>

#include <cfgmgr32.h>

namespace marquell {

// Visits every node below the root (child first, then siblings, then the
// parent's next sibling), each once even in a damaged tree whose links
// loop.  `visit` returns false to stop the walk.  False when the root
// cannot be located.
bool WalkDeviceTree(const std::function<bool(DEVINST)>& visit);

}  // namespace marquell
