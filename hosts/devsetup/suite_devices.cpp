// suite-devices: the device tree of this computer, as the setup API and
// the configuration manager see it: each node with its class, description,
// hardware ID, service and status, drawn as a tree (or, with --json, as
// one JSON array for scripts).
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "suite/devices.h"

namespace {

using suite::devices::Device;

struct Node {
  const Device* device;
  int depth;
  bool last;  // the last child of its parent
  std::string status;
  std::string portName;  // from the hardware key
};

std::string Value(const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char text[1024] = {};
  DWORD type = 0, size = sizeof text - 1;
  const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
                  type == REG_SZ;
  RegCloseKey(key);
  return ok ? std::string(text, strnlen(text, sizeof text)) : "";
}

bool ServiceExists(const std::string& service) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Services\\" + service).c_str(), 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::string StatusOf(const Device& d) {
  if (!d.present) return "not present";
  if (d.className.empty()) return "damaged (no class)";
  if (d.service.empty()) return "no driver";
  return ServiceExists(d.service) ? "started" : "driver missing";
}

// Nodes in tree order, each under its parent.
std::vector<Node> Tree(const std::vector<Device>& all) {
  std::map<std::string, std::vector<const Device*>> children;
  for (const Device& d : all) {
    bool known = false;
    for (const Device& p : all) known = known || p.instanceId == d.parent;
    children[known ? d.parent : ""].push_back(&d);
  }
  std::vector<Node> out;
  std::map<std::string, bool> seen;
  auto walk = [&](auto& self, const std::string& parent, int depth) -> void {
    auto& mine = children[parent];
    for (size_t i = 0; i < mine.size(); ++i) {
      const Device& d = *mine[i];
      if (seen[d.instanceId]) continue;
      seen[d.instanceId] = true;
      const std::string hardware = "SYSTEM\\CurrentControlSet\\Enum\\" + d.instanceId + "\\Device Parameters";
      out.push_back({&d, depth, i + 1 == mine.size(), StatusOf(d), Value(hardware, "PortName")});
      self(self, d.instanceId, depth + 1);
    }
  };
  walk(walk, "", 1);
  return out;
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void PrintJson(const std::vector<Node>& nodes) {
  std::printf("[");
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Device& d = *nodes[i].device;
    std::string ids;
    for (size_t h = 0; h < d.hardwareIds.size(); ++h) ids += (h ? "," : "") + Json(d.hardwareIds[h]);
    std::printf("%s\n  {\"node\": %s, \"parent\": %s, \"class\": %s, \"description\": %s, \"hardwareIds\": [%s], "
                "\"service\": %s, \"status\": %s, \"portName\": %s}",
                i ? "," : "", Json(d.instanceId).c_str(), Json(d.parent.empty() ? suite::devices::kRootId : d.parent).c_str(),
                Json(d.className).c_str(), Json(d.description).c_str(), ids.c_str(), Json(d.service).c_str(),
                Json(nodes[i].status).c_str(), Json(nodes[i].portName).c_str());
  }
  std::printf("%s]\n", nodes.empty() ? "" : "\n");
}

void PrintTree(const std::vector<Node>& nodes) {
  std::printf("%s\n", suite::devices::kRootId);
  std::vector<bool> more;  // per depth: siblings still to come below the latest node there
  for (const Node& n : nodes) {
    const size_t depth = static_cast<size_t>(n.depth);
    more.resize(depth + 1);
    std::string prefix;
    for (size_t level = 1; level < depth; ++level) prefix += more[level] ? "|  " : "   ";
    prefix += n.last ? "`- " : "+- ";
    more[depth] = !n.last;
    const Device& d = *n.device;
    std::string line = prefix + d.instanceId + "  [" + (d.className.empty() ? "?" : d.className) + "] " + d.description;
    if (!d.hardwareIds.empty()) line += "  hw " + d.hardwareIds.front();
    if (!d.service.empty()) line += "  service " + d.service;
    if (!n.portName.empty()) line += "  " + n.portName;
    line += "  (" + n.status + ")";
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool json = argc == 2 && std::strcmp(argv[1], "--json") == 0;
  if (argc > 2 || (argc == 2 && !json)) {
    std::fprintf(stderr, "usage: suite-devices [--json]\n");
    return 2;
  }
  const std::vector<Device> all = suite::devices::List();
  const std::vector<Node> nodes = Tree(all);
  if (json)
    PrintJson(nodes);
  else
    PrintTree(nodes);
  return 0;
}
