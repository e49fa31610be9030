// CAppRecord: one local application (service) of the stack, HKCU
// Applications\<name>; the same values sit in every connection key.  The
// subclasses by service class UUID add their own values after the common
// ones (AppRecordKinds.h).
#pragma once

#include <memory>

#include "RegRecord.h"
#include "text_forms.h"

namespace btstore {

class CAppRecord : public CRegRecord {
 public:
  explicit CAppRecord(uint32_t uuid = 0, std::string parent = btconfig::kApplicationsKey, std::string subkey = {});

  void ReadValues(HKEY key) override;
  void WriteValues(HKEY key) override;

  // Every field, the key's place included; the extra fields of a subclass
  // when `other` is of the same kind.
  virtual void CopyFrom(const CAppRecord& other);
  virtual bool Equals(const CAppRecord& other) const;
  // The UUID whose subclass this object is (0 for the plain record).
  virtual uint32_t KindUuid() const { return 0; }

  // Sets the GUID and regenerates its text.
  void SetGuid(const GUID& guid);

  uint32_t uuid = 0;
  uint32_t authorization = 0;
  uint32_t authentication = 0;
  uint32_t encryption = 0;
  uint32_t securityId = 0;
  std::string name;
  std::string guidText;  // what is written as "GUID"
  GUID guid{};
  std::string statusDll;
  std::string propertiesDll;

 protected:
  CAppRecord(const CAppRecord&) = default;
  CAppRecord& operator=(const CAppRecord&) = default;
};

// A new record of the subclass for `uuid`, its parent the connections key.
std::unique_ptr<CAppRecord> CreateAppRecord(uint32_t uuid);

}  // namespace btstore
