// The install record (see InstallRecord.h).
#include "InstallRecord.h"

namespace btstore {

using namespace btconfig;

CInstallRecord::CInstallRecord() : CRegRecord(kTessaryKey, kInstallSubkey, HKEY_LOCAL_MACHINE) {}

void CInstallRecord::ReadValues(HKEY key) {
  ReadTextValue(key, kInstallDir, installDir);
  ReadTextValue(key, kInstallVersion, version);
  ReadDwordValue(key, kInstallStartPort, startPort);
}

void CInstallRecord::WriteValues(HKEY key) {
  WriteTextValue(key, kInstallDir, CutUtf8(installDir, kTextSize - 1));
  WriteTextValue(key, kInstallVersion, CutUtf8(version, kTextSize - 1));
  WriteDwordValue(key, kInstallStartPort, startPort);
}

}  // namespace btstore
