// CConnectionRecord: one saved connection, HKCU Connections\<name>: the
// values of its application, then the remote device's.
#pragma once

#include <memory>

#include "AppRecord.h"

namespace btstore {

class CConnectionRecord : public CRegRecord {
 public:
  // The connection `name` (its key name); `app` may be given, else it is
  // made from the stored "UUID" when the record is read.
  explicit CConnectionRecord(std::string name, std::unique_ptr<CAppRecord> app = nullptr);

  void ReadValues(HKEY key) override;
  // The application's values first, then the device's.
  void WriteValues(HKEY key) override;

  CAppRecord* App() const { return app_.get(); }

  BdAddr address{};
  DevClass devClass{};
  std::string deviceName;  // as delivered, UTF-8, < 248 bytes
  uint32_t defaultConnection = 0;

 private:
  std::unique_ptr<CAppRecord> app_;
};

}  // namespace btstore
