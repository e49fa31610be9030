// Device and device service records (see DeviceRecord.h).
#include "DeviceRecord.h"

#include "text_forms.h"

namespace btstore {

using namespace btconfig;

CDeviceRecord::CDeviceRecord(const BdAddr& a)
    : CRegRecord(kDevicesKey, AddressText(a), HKEY_LOCAL_MACHINE), address(a), hasAddress_(true) {}

CDeviceRecord::CDeviceRecord(const std::string& keyName) : CRegRecord(kDevicesKey, keyName, HKEY_LOCAL_MACHINE) {
  if (auto parsed = ParseAddressText(keyName)) {
    address = *parsed;
    hasAddress_ = true;
  }
}

void CDeviceRecord::ReadValues(HKEY key) {
  ReadTextValue(key, kDeviceName, name, kDeviceNameSize, REG_BINARY);
  ReadBinaryValue(key, kDeviceClass, devClass);
  ReadBinaryValue(key, kDeviceFeatures, features);
  paired = false;
  if (auto raw = QueryValue(key, kDeviceLinkKey))
    if (auto value = ReadLinkKey(raw->type, raw->bytes())) {
      linkKey = *value;
      paired = true;
    }
}

void CDeviceRecord::WriteValues(HKEY key) {
  const auto text = EncodeText(CutUtf8(name, kDeviceNameSize - 1));
  WriteBinaryValue(key, kDeviceName, text);
  WriteBinaryValue(key, kDeviceClass, devClass);
  WriteBinaryValue(key, kDeviceFeatures, features);
  if (paired)
    WriteBinaryValue(key, kDeviceLinkKey, linkKey);
  else
    RegDeleteValueA(key, kDeviceLinkKey);
}

CDeviceServiceRecord::CDeviceServiceRecord(const BdAddr& device, std::string subkey)
    : CRegRecord(std::string(kDevicesKey) + "\\" + AddressText(device), std::move(subkey), HKEY_LOCAL_MACHINE) {}

void CDeviceServiceRecord::ReadValues(HKEY key) {
  ReadTextValue(key, kServiceName, serviceName, kTextSize, REG_BINARY);
  ReadDwordValue(key, kServiceUuid, uuid);
  // These two read as 0 when absent.
  security = 0;
  defaultConnection = 0;
  ReadDwordValue(key, kServiceSecurity, security);
  ReadDwordValue(key, kDefaultConnection, defaultConnection);
}

void CDeviceServiceRecord::WriteValues(HKEY key) {
  WriteBinaryValue(key, kServiceName, EncodeText(CutUtf8(serviceName, kTextSize - 1)));
  WriteDwordValue(key, kServiceUuid, uuid);
  WriteDwordValue(key, kServiceSecurity, security);
  WriteDwordValue(key, kDefaultConnection, defaultConnection);
}

}  // namespace btstore
