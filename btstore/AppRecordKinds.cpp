// The typed application records (see AppRecordKinds.h).
#include "AppRecordKinds.h"

#include "RegKeyEnum.h"

namespace btstore {

using namespace btconfig;

CTypedAppRecord::CTypedAppRecord(uint32_t kind, std::string parent, std::string subkey)
    : CAppRecord(kind, std::move(parent), std::move(subkey)), kind_(kind) {}

LONG CTypedAppRecord::Read() {
  if (subkey_.empty()) {
    CRegKeyEnum apps(kApplicationsKey, HKEY_CURRENT_USER);
    std::string name;
    while (apps.Next(name)) {
      CAppRecord probe(0, kApplicationsKey, name);
      if (probe.CAppRecord::Read() == ERROR_SUCCESS && probe.uuid == kind_) {
        subkey_ = name;
        break;
      }
    }
    if (subkey_.empty()) return ERROR_FILE_NOT_FOUND;
  }
  return CAppRecord::Read();
}

// Serial port (and fax).

CSerialAppRecord::CSerialAppRecord(std::string parent, std::string subkey, uint32_t kind)
    : CTypedAppRecord(kind, std::move(parent), std::move(subkey)) {}

void CSerialAppRecord::ReadValues(HKEY key) {
  CAppRecord::ReadValues(key);
  ReadDwordValue(key, kAppComPortNumber, comPortNumber);
  ReadDwordValue(key, kAppUserInstalled, userInstalled);
}

void CSerialAppRecord::WriteValues(HKEY key) {
  CAppRecord::WriteValues(key);
  WriteDwordValue(key, kAppComPortNumber, comPortNumber);
  WriteDwordValue(key, kAppUserInstalled, userInstalled);
}

void CSerialAppRecord::CopyFrom(const CAppRecord& other) {
  CAppRecord::CopyFrom(other);
  if (auto* o = dynamic_cast<const CSerialAppRecord*>(&other)) {
    comPortNumber = o->comPortNumber;
    userInstalled = o->userInstalled;
  }
}

bool CSerialAppRecord::Equals(const CAppRecord& other) const {
  auto* o = dynamic_cast<const CSerialAppRecord*>(&other);
  return o && CAppRecord::Equals(other) && comPortNumber == o->comPortNumber && userInstalled == o->userInstalled;
}

CFaxAppRecord::CFaxAppRecord(std::string parent, std::string subkey)
    : CSerialAppRecord(std::move(parent), std::move(subkey), kUuidFax) {}

// Dial-up networking.

CDunAppRecord::CDunAppRecord(std::string parent, std::string subkey)
    : CSerialAppRecord(std::move(parent), std::move(subkey), kUuidDialUp) {}

void CDunAppRecord::ReadValues(HKEY key) {
  CSerialAppRecord::ReadValues(key);
  ReadTextValue(key, kAppRasConnection, rasConnection);
}

void CDunAppRecord::WriteValues(HKEY key) {
  CSerialAppRecord::WriteValues(key);
  WriteTextValue(key, kAppRasConnection, CutUtf8(rasConnection, kTextSize - 1));
}

void CDunAppRecord::CopyFrom(const CAppRecord& other) {
  CSerialAppRecord::CopyFrom(other);
  if (auto* o = dynamic_cast<const CDunAppRecord*>(&other)) rasConnection = o->rasConnection;
}

bool CDunAppRecord::Equals(const CAppRecord& other) const {
  auto* o = dynamic_cast<const CDunAppRecord*>(&other);
  return o && CSerialAppRecord::Equals(other) && rasConnection == o->rasConnection;
}

// LAN access.

CLanAppRecord::CLanAppRecord(std::string parent, std::string subkey)
    : CSerialAppRecord(std::move(parent), std::move(subkey), kUuidLanAccess) {}

void CLanAppRecord::ReadValues(HKEY key) {
  CSerialAppRecord::ReadValues(key);
  ReadTextValue(key, kAppUserName, userName);
  ReadTextValue(key, kAppPassword, password);
  ReadDwordValue(key, kAppAutoconnect, autoconnect);
  ReadTextValue(key, kAppRasConnection, rasConnection);
}

void CLanAppRecord::WriteValues(HKEY key) {
  CSerialAppRecord::WriteValues(key);
  WriteTextValue(key, kAppUserName, CutUtf8(userName, kTextSize - 1));
  WriteTextValue(key, kAppPassword, CutUtf8(password, kTextSize - 1));
  WriteDwordValue(key, kAppAutoconnect, autoconnect);
  WriteTextValue(key, kAppRasConnection, CutUtf8(rasConnection, kTextSize - 1));
}

void CLanAppRecord::CopyFrom(const CAppRecord& other) {
  CSerialAppRecord::CopyFrom(other);
  if (auto* o = dynamic_cast<const CLanAppRecord*>(&other)) {
    userName = o->userName;
    password = o->password;
    autoconnect = o->autoconnect;
    rasConnection = o->rasConnection;
  }
}

bool CLanAppRecord::Equals(const CAppRecord& other) const {
  auto* o = dynamic_cast<const CLanAppRecord*>(&other);
  return o && CSerialAppRecord::Equals(other) && userName == o->userName && password == o->password &&
         autoconnect == o->autoconnect && rasConnection == o->rasConnection;
}

// Object push.

COppAppRecord::COppAppRecord(std::string parent, std::string subkey)
    : CTypedAppRecord(kUuidObjectPush, std::move(parent), std::move(subkey)) {}

void COppAppRecord::ReadValues(HKEY key) {
  CAppRecord::ReadValues(key);
  ReadDwordValue(key, kAppOppType, oppType);
}

void COppAppRecord::WriteValues(HKEY key) {
  CAppRecord::WriteValues(key);
  WriteDwordValue(key, kAppOppType, oppType);
}

void COppAppRecord::CopyFrom(const CAppRecord& other) {
  CAppRecord::CopyFrom(other);
  if (auto* o = dynamic_cast<const COppAppRecord*>(&other)) oppType = o->oppType;
}

bool COppAppRecord::Equals(const CAppRecord& other) const {
  auto* o = dynamic_cast<const COppAppRecord*>(&other);
  return o && CAppRecord::Equals(other) && oppType == o->oppType;
}

// The subclass by UUID.

std::unique_ptr<CAppRecord> CreateAppRecord(uint32_t uuid) {
  const std::string parent = kConnectionsKey;
  switch (uuid) {
    case kUuidSerialPort: return std::make_unique<CSerialAppRecord>(parent);
    case kUuidFax: return std::make_unique<CFaxAppRecord>(parent);
    case kUuidDialUp: return std::make_unique<CDunAppRecord>(parent);
    case kUuidLanAccess: return std::make_unique<CLanAppRecord>(parent);
    case kUuidObjectPush: return std::make_unique<COppAppRecord>(parent);
    default: return std::make_unique<CAppRecord>(uuid, parent);
  }
}

}  // namespace btstore
