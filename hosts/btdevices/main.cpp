// bt-devices: the stack's device store for people and scripts.  Lists the
// devices, applications and connections the programs see, shows one,
// removes a connection and unpairs a device.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Store.h"
#include "device_report.h"
#include "text_forms.h"

namespace {

constexpr const char* kUsage =
    "usage: bt-devices [--json] [--hive FILE] [COMMAND]\n"
    "  list [devices|applications|connections]   what the store holds (the default)\n"
    "  show ADDRESS|CONNECTION                     one device or connection\n"
    "  remove-connection CONNECTION                delete a saved connection\n"
    "  unpair ADDRESS                              delete the device's link key\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "bt-devices: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--hive" && i + 1 < argc) {
      setenv("SUITE_HIVE", argv[++i], 1);
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  const std::string command = args.empty() ? "list" : args[0];

  if (command == "list") {
    if (args.size() > 2) return Usage();
    btdevices::Part part = btdevices::Part::all;
    if (args.size() == 2) {
      if (args[1] == "devices") part = btdevices::Part::devices;
      else if (args[1] == "applications") part = btdevices::Part::applications;
      else if (args[1] == "connections") part = btdevices::Part::connections;
      else return Usage();
    }
    const auto store = btdevices::ReadStore();
    std::fputs((json ? Json(store, part) : Text(store, part)).c_str(), stdout);
    return 0;
  }
  if (command == "show") {
    if (args.size() != 2) return Usage();
    const auto store = btdevices::ReadStore();
    const std::string out = json ? ShowJson(store, args[1]) : ShowText(store, args[1]);
    if (out.empty()) return Fail("no device or connection \"" + args[1] + "\"");
    std::fputs(out.c_str(), stdout);
    return 0;
  }
  if (command == "remove-connection") {
    if (args.size() != 2) return Usage();
    const std::string& name = args[1];
    // A name with '\' would reach below the connections key.
    if (name.empty() || name.find('\\') != std::string::npos || btstore::IsConnectionNameFree(name))
      return Fail("no connection \"" + name + "\"");
    HKEY connections = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, btconfig::kConnectionsKey, 0, KEY_ALL_ACCESS, &connections) != ERROR_SUCCESS)
      return Fail("no connection \"" + name + "\"");
    const LONG rc = RegDeleteTreeA(connections, name.c_str());
    RegCloseKey(connections);
    if (rc != ERROR_SUCCESS) return Fail("could not remove \"" + name + "\" (error " + std::to_string(rc) + ")");
    return 0;
  }
  if (command == "unpair") {
    if (args.size() != 2) return Usage();
    const auto address = btstore::ParseAddressText(args[1]);
    if (!address) return Fail("\"" + args[1] + "\" is not a device address");
    btstore::CDeviceRecord device(*address);
    if (device.Read() != ERROR_SUCCESS) return Fail("no device " + args[1]);
    if (!device.paired) return Fail(args[1] + " is not paired");
    device.paired = false;
    if (device.Write() != ERROR_SUCCESS) return Fail("could not unpair " + args[1]);
    return 0;
  }
  return Usage();
}
