// CDeviceRecord: what the stack knows of one remote device, HKLM
// Devices\<address text>; and CDeviceServiceRecord, one service of it.
#pragma once

#include "RegRecord.h"

namespace btstore {

class CDeviceRecord : public CRegRecord {
 public:
  // The record of `address` (the key name is its address text).
  explicit CDeviceRecord(const BdAddr& address);
  // The record under a device key name; a name that is no address leaves
  // the address all zero and `HasAddress` false.
  explicit CDeviceRecord(const std::string& keyName);

  void ReadValues(HKEY key) override;
  // Writes "LinkKey" only when paired, and deletes it otherwise.
  void WriteValues(HKEY key) override;

  bool HasAddress() const { return hasAddress_; }

  BdAddr address{};
  std::string name;  // UTF-8 as the stack delivered it, < 248 bytes
  DevClass devClass{};
  Features features{};
  LinkKey linkKey{};
  bool paired = false;

 private:
  bool hasAddress_ = false;
};

class CDeviceServiceRecord : public CRegRecord {
 public:
  CDeviceServiceRecord(const BdAddr& device, std::string subkey);

  void ReadValues(HKEY key) override;
  void WriteValues(HKEY key) override;

  std::string serviceName;
  uint32_t uuid = 0;
  uint32_t security = 0;
  uint32_t defaultConnection = 0;
};

}  // namespace btstore
