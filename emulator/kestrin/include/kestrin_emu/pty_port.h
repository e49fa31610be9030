// A server port of the emulated stack offered as a pseudo-terminal: what a
// program writes to the terminal (a real pppd, say) arrives on the port as
// data from the peer, and what the driver writes to the port comes out of
// the terminal.  The reader thread blocks outside the platform layer, so it
// tells the suite clock.
#pragma once

#include <atomic>
#include <string>

#include <windows.h>

#include "kestrin_emu/emulator.h"

namespace kestrin_emu {

class PtyPort {
 public:
  PtyPort(Emulator& stack, uint16_t port);
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool ok() const { return master_ >= 0; }
  // The terminal's path, for the program that dials in.
  const std::string& path() const { return path_; }
  // Bytes each way so far.
  size_t bytesIn() const { return in_; }
  size_t bytesOut() const { return out_; }

 private:
  static DWORD WINAPI ReaderMain(LPVOID self);
  void Reader();

  Emulator& stack_;
  uint16_t port_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal never hangs up between users
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> in_{0}, out_{0};
  HANDLE thread_ = nullptr;
};

}  // namespace kestrin_emu
