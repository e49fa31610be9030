// Reading scripted devices from a text file.
#include "device_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "world.h"

namespace btworld {
namespace {

bool ParseAddress(const std::string& text, Address& out) {
  unsigned b[6];
  char tail;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
    return false;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(b[i]);
  return text.size() == 17;
}

std::vector<std::string> Split(const std::string& line, char by, size_t maxFields) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() + 1 < maxFields) {
    const size_t at = line.find(by, start);
    if (at == std::string::npos) break;
    out.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

}  // namespace

int LoadDeviceFile(World& world, const std::string& path) {
  std::ifstream in(path);
  if (!in) return -1;
  int added = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto fields = Split(line, ',', 4);
    Radio radio;
    if (fields.size() < 3 || !ParseAddress(fields[0], radio.address)) continue;
    const Bytes cls = FromHex(fields[1]);
    if (cls.size() != 3) continue;
    std::copy(cls.begin(), cls.end(), radio.deviceClass.begin());
    radio.name = fields[2];
    RemoteDevice& device = world.AddDevice(radio);
    std::istringstream services(fields.size() > 3 ? fields[3] : "");
    std::string service;
    while (services >> service) {
      if (service == "opp") {
        device.AddObjectPushServer();
      } else if (service == "ftp") {
        device.AddFileTransferServer();
      } else if (service == "hid") {
        device.AddRecord(sdp::HidRecord(0x1011, 0x1013, radio.name));
        device.Listen(0x1011);
        device.Listen(0x1013);
      }
    }
    ++added;
  }
  return added;
}

}  // namespace btworld
