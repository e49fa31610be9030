// What the HID bridge's scenarios share: a computer prepared for Corvale
// (a radio on USB, the stack installed, its server running) and the
// headless picture of a machine's screen.
#pragma once

#include <string>
#include <sys/types.h>

#include "scenario.h"

class CorvaleComputer {
 public:
  static constexpr const char* kRadioId = "USB\\VID_0A12&PID_0001\\5&2A3B&0&1";
  CorvaleComputer();
  ~CorvaleComputer();
  bool Ready() const { return server_ > 0; }

 private:
  std::string dir_;
  pid_t server_ = -1;
};

// The calling thread's machine's screen, as the headless renderer draws it.
void ShowScreen(suite::demo::Output& out);
