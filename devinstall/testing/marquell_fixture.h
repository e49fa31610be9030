// Test support for Marquell: the library loaded by name as its callers
// load it, on the NT family or on 98/ME; a drossel_ins.dll stand-in that
// records its calls; and the recording Wemble.dll for the 98/ME path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "Marquell.h"
#include "suite/modules.h"

namespace marquell_test {

enum class Family { nt, win9x };
std::string FamilyName(const testing::TestParamInfo<Family>& info);

// Makes this process report the family's Windows version (and the
// programs it starts too).
void UseFamily(Family family);

// Marquell.dll, loaded after UseFamily so that it sees that family.
struct Library {
  Library();
  ~Library();
  HMODULE module = nullptr;
  decltype(&MARQUELL_InstallPort) InstallPort;
  decltype(&MARQUELL_InstallPorts) InstallPorts;
  decltype(&MARQUELL_RemovePort) RemovePort;
  decltype(&MARQUELL_InstallModem) InstallModem;
  decltype(&MARQUELL_RemoveModem) RemoveModem;
  decltype(&MARQUELL_InstallNDIS) InstallNDIS;
  decltype(&MARQUELL_RemoveNDIS) RemoveNDIS;
  decltype(&MARQUELL_InstallKernel) InstallKernel;
  decltype(&MARQUELL_RemoveKernel) RemoveKernel;
  decltype(&MARQUELL_InstallAudio) InstallAudio;
  decltype(&MARQUELL_RemoveAudio) RemoveAudio;
  decltype(&MARQUELL_RemoveDevice) RemoveDevice;
  decltype(&MARQUELL_CopyOemInfFile) CopyOemInfFile;
  decltype(&MARQUELL_GetPorts) GetPorts;
  decltype(&MARQUELL_GetModems) GetModems;
};

// A drossel_ins.dll that writes each call down as "DROSSEL_X(arg, ...)"
// (pointers as "ctx"/"ctx2"/"null", texts quoted) and answers with
// `result`; the port exports copy `answer` into the caller's buffer.
struct RecordingInstaller {
  // `missing`: an export the stand-in lacks.
  explicit RecordingInstaller(std::string missing = "");
  std::vector<std::string> calls;
  int result = 1;
  std::string answer = "COM7";
  std::unique_ptr<suite::modules::InProcessModule> module;
};
extern void* const kContext;
extern void* const kContext2;

// Points the system folder at the recording Wemble.dll; `results` go to
// wemble.results ("Name=text" lines).
void UseRecordingWemble(const std::vector<std::string>& results = {});
// The commands it was given, one "Command arguments" line each.
std::vector<std::string> WembleCommands();

// Devices for the listing tests.
void AddDevice(const std::string& instanceId, const std::string& className, const std::string& description,
               const std::string& hardwareId, const std::string& portName, const std::string& parent = "");

}  // namespace marquell_test
