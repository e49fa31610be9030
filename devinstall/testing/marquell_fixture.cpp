// Test support for Marquell.
#include "marquell_fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "installer/drossel_ins.h"
#include "suite/desktop.h"
#include "suite/devices.h"

namespace marquell_test {

namespace {
int g_context, g_context2;
RecordingInstaller* g_installer = nullptr;

std::string Arg(const void* p) {
  if (!p) return "null";
  if (p == kContext) return "ctx";
  if (p == kContext2) return "ctx2";
  return "ptr";
}
std::string Arg(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }
std::string Arg(int n) { return std::to_string(n); }
std::string Arg(DWORD n) { return std::to_string(n); }

template <typename... Args>
int Note(const char* name, Args... args) {
  std::string call = std::string(name) + "(";
  bool first = true;
  ((call += (first ? "" : ", ") + Arg(args), first = false), ...);
  g_installer->calls.push_back(call + ")");
  return g_installer->result;
}

void CopyAnswer(char* text, size_t room) {
  std::memcpy(text, g_installer->answer.data(), std::min(room, g_installer->answer.size()));
}

extern "C" {
int InstallPort(void* c, const char* id, char* text) {
  CopyAnswer(text, DROSSEL_TEXT_SIZE);
  return Note("DROSSEL_InstallPort", c, id);
}
int InstallPorts(void* c, void* c2, int count, char* texts) {
  CopyAnswer(texts, static_cast<size_t>(count) * DROSSEL_TEXT_SIZE);
  return Note("DROSSEL_InstallPorts", c, c2, count);
}
int RemovePort(const char* d) { return Note("DROSSEL_RemovePort", d); }
int InstallModem(void* c, const char* n, const char* p) { return Note("DROSSEL_InstallModem", c, n, p); }
int InstallDevice(void* c, const char* n) { return Note("DROSSEL_InstallDevice", c, n); }
int RemoveDevice(const char* n) { return Note("DROSSEL_RemoveDevice", n); }
int InstallServiceDriver(void* r, const char* s, const char* d, void* c, int start) {
  return Note("DROSSEL_InstallServiceDriver", r, s, d, c, start);
}
int RemoveServiceDriver(const char* s) { return Note("DROSSEL_RemoveServiceDriver", s); }
int CopyOEMInfFile(const char* a, const char* b, DWORD c) { return Note("DROSSEL_CopyOEMInfFile", a, b, c); }
}

std::string TestFile(const char* name) { return std::string(std::getenv("SUITE_TEST_DIR")) + "/" + name; }

}  // namespace

void* const kContext = &g_context;
void* const kContext2 = &g_context2;

std::string FamilyName(const testing::TestParamInfo<Family>& info) {
  return info.param == Family::nt ? "NT" : "Win9x";
}

void UseFamily(Family family) {
  using suite::desktop::Version;
  suite::desktop::Current().SetVersion(family == Family::nt ? Version::WindowsXP() : Version::WindowsME());
  setenv("SUITE_WINDOWS_VERSION", family == Family::nt ? "XP" : "ME", 1);
}

Library::Library() : module(LoadLibraryA("Marquell.dll")) {
  EXPECT_NE(module, nullptr) << "Marquell.dll";
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(module, name));
    if (!fn) ADD_FAILURE() << name;
  };
  get(InstallPort, "MARQUELL_InstallPort");
  get(InstallPorts, "MARQUELL_InstallPorts");
  get(RemovePort, "MARQUELL_RemovePort");
  get(InstallModem, "MARQUELL_InstallModem");
  get(RemoveModem, "MARQUELL_RemoveModem");
  get(InstallNDIS, "MARQUELL_InstallNDIS");
  get(RemoveNDIS, "MARQUELL_RemoveNDIS");
  get(InstallKernel, "MARQUELL_InstallKernel");
  get(RemoveKernel, "MARQUELL_RemoveKernel");
  get(InstallAudio, "MARQUELL_InstallAudio");
  get(RemoveAudio, "MARQUELL_RemoveAudio");
  get(RemoveDevice, "MARQUELL_RemoveDevice");
  get(CopyOemInfFile, "MARQUELL_CopyOemInfFile");
  get(GetPorts, "MARQUELL_GetPorts");
  get(GetModems, "MARQUELL_GetModems");
}

Library::~Library() {
  if (module) FreeLibrary(module);
}

RecordingInstaller::RecordingInstaller(std::string missing) {
  g_installer = this;
  std::map<std::string, void*> exports{
      {"DROSSEL_InstallPort", reinterpret_cast<void*>(&InstallPort)},
      {"DROSSEL_InstallPorts", reinterpret_cast<void*>(&InstallPorts)},
      {"DROSSEL_RemovePort", reinterpret_cast<void*>(&RemovePort)},
      {"DROSSEL_InstallModem", reinterpret_cast<void*>(&InstallModem)},
      {"DROSSEL_InstallDevice", reinterpret_cast<void*>(&InstallDevice)},
      {"DROSSEL_RemoveDevice", reinterpret_cast<void*>(&RemoveDevice)},
      {"DROSSEL_InstallServiceDriver", reinterpret_cast<void*>(&InstallServiceDriver)},
      {"DROSSEL_RemoveServiceDriver", reinterpret_cast<void*>(&RemoveServiceDriver)},
      {"DROSSEL_CopyOEMInfFile", reinterpret_cast<void*>(&CopyOEMInfFile)},
  };
  exports.erase(missing);
  module = std::make_unique<suite::modules::InProcessModule>("drossel_ins.dll", std::move(exports));
}

void UseRecordingWemble(const std::vector<std::string>& results) {
  setenv("SUITE_SYSTEM_DIR", RECORDING_WEMBLE_DIR, 1);
  std::ofstream out(TestFile("wemble.results"));
  for (auto& r : results) out << r << '\n';
}

std::vector<std::string> WembleCommands() {
  std::vector<std::string> lines;
  std::ifstream in(TestFile("wemble.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void AddDevice(const std::string& id, const std::string& className, const std::string& description,
               const std::string& hardwareId, const std::string& portName, const std::string& parent) {
  suite::devices::Device d;
  d.instanceId = id;
  d.className = className;
  d.description = description;
  if (!hardwareId.empty()) d.hardwareIds = {hardwareId};
  d.parent = parent;
  ASSERT_TRUE(suite::devices::Install(d)) << id;
  if (portName.empty()) return;
  HKEY key = nullptr;
  const std::string path = "SYSTEM\\CurrentControlSet\\Enum\\" + id + "\\Device Parameters";
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName.c_str()),
                 DWORD(portName.size() + 1));
  RegCloseKey(key);
}

}  // namespace marquell_test
