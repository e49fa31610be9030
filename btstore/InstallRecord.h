// CInstallRecord: the stack's installation, HKLM Software\Tessary\Install.
#pragma once

#include "RegRecord.h"

namespace btstore {

class CInstallRecord : public CRegRecord {
 public:
  CInstallRecord();
  void ReadValues(HKEY key) override;
  void WriteValues(HKEY key) override;

  std::string installDir;  // the wizard appends a file name to it as it stands
  std::string version;
  uint32_t startPort = 3;
};

}  // namespace btstore
