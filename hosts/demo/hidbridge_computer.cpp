// A computer prepared for Corvale, and the screen as the demo shows it.
#include "hidbridge_computer.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>

#include <filesystem>

#include "suite/devices.h"
#include "suite/renderer.h"
#include "windows.h"

extern char** environ;

CorvaleComputer::CorvaleComputer() {
  dir_ = (std::filesystem::temp_directory_path() / "corvale-demo-XXXXXX").string();
  if (!mkdtemp(dir_.data())) return;
  suite::devices::Device radio;
  radio.instanceId = kRadioId;
  radio.classGuid = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  radio.className = "USB";
  radio.description = "Bluetooth USB radio";
  suite::devices::Install(radio);
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessary\\Install", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  const std::string installDir = dir_ + "/";
  RegSetValueExA(key, "INSTALLDIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(installDir.c_str()),
                 static_cast<DWORD>(installDir.size() + 1));
  RegCloseKey(key);
  // The stack server: a program that sleeps, under the server's name.
  const std::string program = dir_ + "/Halvern.exe";
  std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("600"), nullptr};
  if (posix_spawn(&server_, program.c_str(), nullptr, nullptr, argv, environ) != 0) server_ = -1;
}

CorvaleComputer::~CorvaleComputer() {
  if (server_ > 0) kill(server_, SIGKILL);
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

void ShowScreen(suite::demo::Output& out) {
  const std::string screen = suite::render::Desktop();
  for (size_t start = 0, end; start < screen.size(); start = end + 1) {
    end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    out.Say("  | " + screen.substr(start, end - start));
  }
}
