// The application records of the service classes that keep values of
// their own: serial port, fax, dial-up networking, LAN access and object
// push.  Each reads and writes its values after the common ones, and finds
// its own key in Applications by UUID when it is read without a name.
#pragma once

#include "AppRecord.h"

namespace btstore {

// The base of the typed records: resolves an empty subkey by UUID.
class CTypedAppRecord : public CAppRecord {
 public:
  // With an empty subkey: takes the first application with this UUID, or
  // returns ERROR_FILE_NOT_FOUND and reads nothing.
  LONG Read() override;
  uint32_t KindUuid() const override { return kind_; }

 protected:
  CTypedAppRecord(uint32_t kind, std::string parent, std::string subkey);
  uint32_t kind_;
};

class CSerialAppRecord : public CTypedAppRecord {
 public:
  explicit CSerialAppRecord(std::string parent = btconfig::kApplicationsKey, std::string subkey = {},
                            uint32_t kind = btconfig::kUuidSerialPort);
  void ReadValues(HKEY key) override;
  void WriteValues(HKEY key) override;
  void CopyFrom(const CAppRecord& other) override;
  bool Equals(const CAppRecord& other) const override;

  uint32_t comPortNumber = 0;
  uint32_t userInstalled = 0;
};

class CFaxAppRecord : public CSerialAppRecord {
 public:
  explicit CFaxAppRecord(std::string parent = btconfig::kApplicationsKey, std::string subkey = {});
};

class CDunAppRecord : public CSerialAppRecord {
 public:
  explicit CDunAppRecord(std::string parent = btconfig::kApplicationsKey, std::string subkey = {});
  void ReadValues(HKEY key) override;
  void WriteValues(HKEY key) override;
  void CopyFrom(const CAppRecord& other) override;
  bool Equals(const CAppRecord& other) const override;

  std::string rasConnection;
};

class CLanAppRecord : public CSerialAppRecord {
 public:
  explicit CLanAppRecord(std::string parent = btconfig::kApplicationsKey, std::string subkey = {});
  void ReadValues(HKEY key) override;
  void WriteValues(HKEY key) override;
  void CopyFrom(const CAppRecord& other) override;
  bool Equals(const CAppRecord& other) const override;

  std::string userName;
  std::string password;  // the stack's setting, copied, never shown
  uint32_t autoconnect = 1;
  std::string rasConnection;
};

class COppAppRecord : public CTypedAppRecord {
 public:
  explicit COppAppRecord(std::string parent = btconfig::kApplicationsKey, std::string subkey = {});
  void ReadValues(HKEY key) override;
  void WriteValues(HKEY key) override;
  void CopyFrom(const CAppRecord& other) override;
  bool Equals(const CAppRecord& other) const override;

  uint32_t oppType = 0;
};

}  // namespace btstore
