// Connection records (see ConnectionRecord.h).
#include "ConnectionRecord.h"

namespace btstore {

using namespace btconfig;

CConnectionRecord::CConnectionRecord(std::string name, std::unique_ptr<CAppRecord> app)
    : CRegRecord(kConnectionsKey, std::move(name), HKEY_CURRENT_USER), app_(std::move(app)) {}

void CConnectionRecord::ReadValues(HKEY key) {
  if (!app_) {
    uint32_t uuid = 0;
    ReadDwordValue(key, kAppUuid, uuid);
    app_ = CreateAppRecord(uuid);
  }
  app_->SetSubkey(subkey_);
  app_->ReadValues(key);
  ReadBinaryValue(key, kConnAddress, address);
  ReadBinaryValue(key, kConnClass, devClass);
  ReadTextValue(key, kConnName, deviceName, kDeviceNameSize);
  ReadDwordValue(key, kDefaultConnection, defaultConnection);
}

void CConnectionRecord::WriteValues(HKEY key) {
  if (app_) app_->WriteValues(key);
  WriteBinaryValue(key, kConnAddress, address);
  WriteBinaryValue(key, kConnClass, devClass);
  WriteTextValue(key, kConnName, CutUtf8(deviceName, kDeviceNameSize - 1));
  WriteDwordValue(key, kDefaultConnection, defaultConnection);
}

}  // namespace btstore
