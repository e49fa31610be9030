// The COM name arbiter over claim keys.
#include "com_name_arbiter.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "installer_emu/device_work.h"
#include "registry_keys.h"
#include "suite/devices.h"

namespace installer_emu {

namespace {

std::string ClaimPath(int com) { return std::string(kComClaimsKey) + "\\COM" + std::to_string(com); }

// A port installed by someone else (the machine's own serial ports) holds
// its name without a claim.
bool HeldByAPort(int com) {
  const std::string name = "COM" + std::to_string(com);
  for (const auto& d : suite::devices::List()) {
    Key hardware;
    if (hardware.Open("SYSTEM\\CurrentControlSet\\Enum\\" + d.instanceId + "\\Device Parameters") &&
        GetText(hardware.get(), "PortName") == name)
      return true;
  }
  return false;
}

}  // namespace

int ParseComName(const std::string& text) {
  if (text.size() < 4 || text.size() > 7 || text.compare(0, 3, "COM") != 0) return 0;
  int n = 0;
  for (size_t i = 3; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n >= 1 && n <= kMaxComNumber && text[3] != '0' ? n : 0;
}

bool ClaimCom(int com) {
  if (com < 1 || com > kMaxComNumber) return false;
  Key key;
  bool created = false;
  if (!key.Create(ClaimPath(com), &created) || !created) return false;
  // Claimed now; a port that had the name already keeps it (and the claim
  // stays, as the name is taken).
  return !HeldByAPort(com);
}

int ClaimLowestCom() {
  for (int com = 1; com <= kMaxComNumber; ++com)
    if (ClaimCom(com)) return com;
  return 0;
}

void ReleaseCom(int com) {
  if (com >= 1 && com <= kMaxComNumber) DeleteTree(ClaimPath(com));
}

}  // namespace installer_emu
