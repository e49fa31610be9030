// The device tree walk over the configuration manager's links.  Links come
// from the registry and may be damaged: a node already seen is never
// entered again, and climbing stops at a parent already left once.
#include "device_walk.h"

#include <unordered_set>

namespace marquell {

bool WalkDeviceTree(const std::function<bool(DEVINST)>& visit) {
  DEVINST root = 0;
  if (CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return false;
  std::unordered_set<DEVINST> seen{root};
  std::unordered_set<DEVINST> climbed;
  auto fresh = [&](DEVINST n) { return seen.insert(n).second; };

  DEVINST node = root, next = 0;
  for (;;) {
    if (CM_Get_Child(&next, node, 0) == CR_SUCCESS && fresh(next)) {
      node = next;
      if (!visit(node)) return true;
      continue;
    }
    // No child left to enter: the next sibling here, or further up.
    for (;;) {
      if (node == root) return true;
      if (CM_Get_Sibling(&next, node, 0) == CR_SUCCESS && fresh(next)) {
        node = next;
        break;
      }
      DEVINST parent = 0;
      if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS || !climbed.insert(node).second) return true;
      node = parent;
    }
    if (!visit(node)) return true;
  }
}

}  // namespace marquell
