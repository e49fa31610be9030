// What the HID bridge's tests share: a computer prepared for Corvale (a
// qualifying radio, the stack server running), the program run in-process
// on its own user-interface thread, and small helpers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pendry.h"
#include "PendryView.h"
#include "suite/machine.h"
#include "world.h"

namespace hidtest {

constexpr const char* kRadioId = "USB\\VID_0A12&PID_0001\\5&2A3B&0&1";

// Installs a present USB device with this instance identifier.
void InstallUsbDevice(const std::string& instanceId, bool present = true);
// INSTALLDIR, ending in the folder separator.
void SetInstallDir(const std::string& dir);
// Copies the stand-in to <dir>/Halvern.exe (a program that leaves a copy
// of itself running under that name).
std::string PlaceStandIn(const std::string& dir);
std::string ScratchDir();

// A scripted device paired with local radios (by default the calling
// machine's): it and the device store hold one link key.  The machines of
// a test share one store, so the key serves each radio named.
btworld::RemoteDevice& AddPairedDevice(const btworld::Radio& radio,
                                       std::vector<btworld::Address> localRadios = {});

// A running stack server, started outside the suite's clock; ended by its
// id when the object goes.
class StackServer {
 public:
  StackServer();
  ~StackServer();
  // Ends a server the program started (the stand-in wrote its id).
  static void EndStarted(const std::string& pidFile);

 private:
  int pid_ = 0;
};

// Corvale running on a thread of its own, on a machine (the process's
// default one, or a PC of its own when two copies run side by side).
class Program {
 public:
  explicit Program(std::shared_ptr<suite::machine::Machine> machine = suite::machine::Default());
  ~Program();
  // Starts the program and waits until its view is set up (or the
  // program ended, when a start-up check closed it).
  bool Start();
  // Closes the frame as "Exit" does and waits for the program's end.
  bool Stop();
  bool Ended(DWORD waitMs = 0);
  // Runs `work` on the program's user-interface thread and waits until it
  // has run.
  void OnUi(std::function<void()> work);
  // Runs `work` on the calling thread as if on the program's machine: the
  // program's state (g_bServerMode, SlaveCount ...), its desktop and the
  // test driver are that machine's meanwhile.
  template <class Work>
  auto On(Work&& work) const {
    suite::machine::Scope on(machine_);
    return work();
  }

  CPendryView* View() const { return On([] { return g_pView; }); }
  HWND Frame() const { return On([] { return g_hMainFrame; }); }
  HWND List() const;
  // The row of a device in the program's list, or -1.
  int RowOf(const BD_ADDR address) const;
  ProgramState& State() const { return machine_->Get<ProgramState>(); }
  const std::shared_ptr<suite::machine::Machine>& Machine() const { return machine_; }

 private:
  std::shared_ptr<suite::machine::Machine> machine_;
  CPendryApp* app_ = nullptr;
  HANDLE thread_ = nullptr;
};

// A test with a radio, a running stack server and an INSTALLDIR.
class Computer : public ::testing::Test {
 protected:
  void SetUp() override;
  StackServer* server_ = nullptr;
  void TearDown() override;
};

std::string Screen();

}  // namespace hidtest
