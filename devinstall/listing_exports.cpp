// The listings: modems, then serial ports, from a walk of the device tree.
// A port is listed by the "COM%d" name in its hardware key; a modem by that
// name or, failing it, by "AttachedTo" in its class key.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <cfgmgr32.h>
#include <windows.h>

#include "Marquell.h"
#include "com_text.h"
#include "device_walk.h"

#define MARQUELL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace marquell;

namespace {

constexpr const char* kLegacyClassKey = "System\\CurrentControlSet\\Services\\Class\\";
constexpr const char* kClassKey = "System\\CurrentControlSet\\Control\\Class\\";

// A device property as text (the first string of a list), or "".
std::string Property(DEVINST node, ULONG property) {
  std::vector<char> buffer(MARQUELL_TEXT_SIZE);
  ULONG length = static_cast<ULONG>(buffer.size());
  CONFIGRET rc = CM_Get_DevNode_Registry_PropertyA(node, property, nullptr, buffer.data(), &length, 0);
  if (rc == CR_BUFFER_SMALL && length > buffer.size() && length < 65536) {
    buffer.resize(length);
    rc = CM_Get_DevNode_Registry_PropertyA(node, property, nullptr, buffer.data(), &length, 0);
  }
  if (rc != CR_SUCCESS) return "";
  return std::string(buffer.data(), strnlen(buffer.data(), std::min<size_t>(length, buffer.size())));
}

// "COM%d" with a number above 0 read from a value, or 0.
int ComValue(HKEY key, const char* name) {
  char text[MARQUELL_TEXT_SIZE] = {};
  DWORD type = 0, size = sizeof text - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return 0;
  const size_t length = std::min<size_t>(size, sizeof text - 1);
  // The value must be a port name as a whole, from its first letter.
  if (length < 3 || std::memcmp(text, "COM", 3) != 0) return 0;
  return FindComNumber(text, length);
}

int PortNameOf(DEVINST node) {
  HKEY key = nullptr;
  if (CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE) != CR_SUCCESS)
    return 0;
  const int com = ComValue(key, "PortName");
  RegCloseKey(key);
  return com;
}

int AttachedToOf(DEVINST node) {
  const std::string driver = Property(node, CM_DRP_DRIVER);
  if (driver.empty()) return 0;
  for (const char* base : {kLegacyClassKey, kClassKey}) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (base + driver).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    const int com = ComValue(key, "AttachedTo");
    RegCloseKey(key);
    if (com) return com;
  }
  return 0;
}

// Copies text into a record field, cut so that no UTF-8 character is split.
void CopyText(char (&field)[MARQUELL_TEXT_SIZE], const std::string& text) {
  size_t n = std::min(text.size(), sizeof field - 1);
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

void Fill(PortRecord& record, DEVINST node, int com) {
  CopyText(record.description, Property(node, CM_DRP_DEVICEDESC));
  CopyText(record.hardwareId, Property(node, CM_DRP_HARDWAREID));
  record.comNumber = com;
}

bool ClassContains(DEVINST node, const char* word) {
  std::string c = Property(node, CM_DRP_CLASS);
  std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return !c.empty() && c.find(word) != std::string::npos;
}

// Adds the devices of one class to records[count .. capacity).
int Collect(PortRecord* records, int capacity, int* count, const char* word, bool modems) {
  int result = MARQUELL_OK;
  const bool walked = WalkDeviceTree([&](DEVINST node) {
    if (!ClassContains(node, word)) return true;
    if (*count >= capacity) {
      result = MARQUELL_MORE_DATA;
      return false;
    }
    int com = PortNameOf(node);
    if (com == 0 && modems) com = AttachedToOf(node);
    if (com > 0) Fill(records[(*count)++], node, com);
    return true;
  });
  return walked ? result : MARQUELL_FAILED;
}

bool Prepare(PortRecord* records, int* count, int* capacity) {
  if (!records || !count || *count < 0) return false;
  *capacity = *count;
  *count = 0;
  std::memset(static_cast<void*>(records), 0, sizeof(PortRecord) * static_cast<size_t>(*capacity));
  return true;
}

}  // namespace

MARQUELL_EXPORT int MARQUELL_GetModems(PortRecord* records, int* count) {
  int capacity = 0;
  if (!Prepare(records, count, &capacity)) return MARQUELL_INVALID_ARGUMENT;
  return Collect(records, capacity, count, "modem", true);
}

MARQUELL_EXPORT int MARQUELL_GetPorts(PortRecord* records, int* count) {
  int capacity = 0;
  if (!Prepare(records, count, &capacity)) return MARQUELL_INVALID_ARGUMENT;
  if (const int rc = Collect(records, capacity, count, "modem", true); rc != MARQUELL_OK) return rc;
  return Collect(records, capacity, count, "ports", false);
}
