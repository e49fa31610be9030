// The common application values (see AppRecord.h).
#include "AppRecord.h"

namespace btstore {

using namespace btconfig;

CAppRecord::CAppRecord(uint32_t u, std::string parent, std::string subkey)
    : CRegRecord(std::move(parent), std::move(subkey), HKEY_CURRENT_USER), uuid(u) {}

void CAppRecord::ReadValues(HKEY key) {
  ReadDwordValue(key, kAppUuid, uuid);
  ReadDwordValue(key, kAppAuthorization, authorization);
  ReadDwordValue(key, kAppAuthentication, authentication);
  ReadDwordValue(key, kAppEncryption, encryption);
  ReadDwordValue(key, kAppSecurityId, securityId);
  ReadTextValue(key, kAppName, name);
  std::string text;
  ReadTextValue(key, kAppGuid, text, kGuidTextSize);
  if (!text.empty()) {
    guidText = text;
    // Malformed text leaves the GUID as it was.
    TextToGuid(guidText, guid);
  }
  ReadTextValue(key, kAppStatusDll, statusDll);
  ReadTextValue(key, kAppPropertiesDll, propertiesDll);
}

void CAppRecord::WriteValues(HKEY key) {
  WriteDwordValue(key, kAppUuid, uuid);
  WriteDwordValue(key, kAppAuthorization, authorization);
  WriteDwordValue(key, kAppAuthentication, authentication);
  WriteDwordValue(key, kAppEncryption, encryption);
  WriteDwordValue(key, kAppSecurityId, securityId);
  WriteTextValue(key, kAppName, CutUtf8(name, kTextSize - 1));
  WriteTextValue(key, kAppGuid, CutUtf8(guidText, kGuidTextSize - 1));
  WriteTextValue(key, kAppStatusDll, CutUtf8(statusDll, kTextSize - 1));
  WriteTextValue(key, kAppPropertiesDll, CutUtf8(propertiesDll, kTextSize - 1));
}

void CAppRecord::CopyFrom(const CAppRecord& other) {
  CRegRecord::operator=(other);
  uuid = other.uuid;
  authorization = other.authorization;
  authentication = other.authentication;
  encryption = other.encryption;
  securityId = other.securityId;
  name = other.name;
  guidText = other.guidText;
  guid = other.guid;
  statusDll = other.statusDll;
  propertiesDll = other.propertiesDll;
}

bool CAppRecord::Equals(const CAppRecord& o) const {
  return KindUuid() == o.KindUuid() && parent_ == o.parent_ && subkey_ == o.subkey_ && root_ == o.root_ &&
         uuid == o.uuid && authorization == o.authorization && authentication == o.authentication &&
         encryption == o.encryption && securityId == o.securityId && name == o.name && guidText == o.guidText &&
         guid == o.guid && statusDll == o.statusDll && propertiesDll == o.propertiesDll;
}

void CAppRecord::SetGuid(const GUID& g) {
  guid = g;
  guidText = GuidToText(g);
}

}  // namespace btstore
