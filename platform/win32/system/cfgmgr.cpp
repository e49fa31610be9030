// The configuration manager: the device tree as nodes with parents,
// children and siblings, their properties and registry keys.
#include <algorithm>
#include <cstring>

#include "cfgmgr32.h"
#include "device_nodes.h"

namespace suite::devices {
namespace {

// The children of a node, in tree order.
std::vector<std::string> ChildrenOf(const std::string& id, const std::vector<Device>& all) {
  std::vector<std::string> out;
  for (const auto& d : all) {
    const bool rootChild = id == kRootId && (d.parent.empty() || !Find(d.parent));
    if (rootChild || (!d.parent.empty() && d.parent == id)) out.push_back(d.instanceId);
  }
  return out;
}

std::string ParentOf(const Device& d) { return d.parent.empty() || !Find(d.parent) ? kRootId : d.parent; }

}  // namespace
}  // namespace suite::devices

using namespace suite::devices;

extern "C" {

CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST node, const char* deviceId, ULONG flags) {
  if (!node) return CR_INVALID_POINTER;
  if (flags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
  if (!deviceId || !*deviceId || strcasecmp(deviceId, kRootId) == 0) {
    *node = NodeOf(kRootId);
    return CR_SUCCESS;
  }
  auto d = Find(deviceId);
  if (!d || !d->present) return CR_NO_SUCH_DEVNODE;
  *node = NodeOf(d->instanceId);
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Child(PDEVINST child, DEVINST node, ULONG) {
  if (!child) return CR_INVALID_POINTER;
  const std::string id = IdOfNode(node);
  if (id.empty()) return CR_INVALID_DEVNODE;
  auto kids = ChildrenOf(id, List());
  if (kids.empty()) return CR_NO_SUCH_DEVNODE;
  *child = NodeOf(kids.front());
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Sibling(PDEVINST sibling, DEVINST node, ULONG) {
  if (!sibling) return CR_INVALID_POINTER;
  const std::string id = IdOfNode(node);
  if (id.empty()) return CR_INVALID_DEVNODE;
  if (id == kRootId) return CR_NO_SUCH_DEVNODE;
  const auto all = List();
  auto me = std::find_if(all.begin(), all.end(), [&](auto& d) { return d.instanceId == id; });
  if (me == all.end()) return CR_NO_SUCH_DEVNODE;
  auto kids = ChildrenOf(ParentOf(*me), all);
  auto it = std::find(kids.begin(), kids.end(), id);
  if (it == kids.end() || ++it == kids.end()) return CR_NO_SUCH_DEVNODE;
  *sibling = NodeOf(*it);
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG) {
  if (!parent) return CR_INVALID_POINTER;
  const std::string id = IdOfNode(node);
  if (id.empty()) return CR_INVALID_DEVNODE;
  if (id == kRootId) return CR_NO_SUCH_DEVNODE;
  auto d = Find(id);
  if (!d) return CR_NO_SUCH_DEVNODE;
  *parent = NodeOf(ParentOf(*d));
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_IDA(DEVINST node, PSTR buffer, ULONG length, ULONG) {
  if (!buffer) return CR_INVALID_POINTER;
  const std::string id = IdOfNode(node);
  if (id.empty()) return CR_INVALID_DEVNODE;
  if (length < id.size() + 1) return CR_BUFFER_SMALL;
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_DevNode_Registry_PropertyA(DEVINST node, ULONG property, PULONG type, PVOID buffer,
                                                   PULONG length, ULONG) {
  if (!length) return CR_INVALID_POINTER;
  const std::string id = IdOfNode(node);
  if (id.empty()) return CR_INVALID_DEVNODE;
  auto d = Find(id);
  if (!d) return CR_NO_SUCH_DEVNODE;
  DWORD t = 0;
  std::vector<BYTE> bytes;
  // CM_DRP_ numbers are the setup API's plus one.
  if (property == 0 || !PropertyOf(*d, property - 1, &t, &bytes)) return CR_NO_SUCH_VALUE;
  if (type) *type = t;
  const ULONG room = *length;
  *length = static_cast<ULONG>(bytes.size());
  if (!buffer || room < bytes.size()) return CR_BUFFER_SMALL;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Open_DevNode_Key(DEVINST node, REGSAM access, ULONG, REGDISPOSITION disposition, PHKEY key,
                                     ULONG flags) {
  if (!key) return CR_INVALID_POINTER;
  const std::string id = IdOfNode(node);
  if (id.empty() || id == kRootId) return CR_INVALID_DEVNODE;
  auto d = Find(id);
  if (!d) return CR_NO_SUCH_DEVNODE;
  const bool create = disposition == RegDisposition_OpenAlways;
  const LONG rc = flags == CM_REGISTRY_SOFTWARE ? OpenDriverKey(*d, access, create, key)
                                                : OpenHardwareKey(id, access, create, key);
  return rc == ERROR_SUCCESS ? CR_SUCCESS : CR_NO_SUCH_REGISTRY_KEY;
}

}  // extern "C"
