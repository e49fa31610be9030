// A server port of the emulated stack offered as a pseudo-terminal: what a
// program writes to the terminal (a real pppd, say) arrives on the port as
// data from the peer, and what the driver writes to the port comes out of
// the terminal.  A terminal has no modem lines, so holding it open stands
// for the RFCOMM link: the peer connects, with DTR/DSR on, when a program
// opens the terminal, and goes when the last one closes it.  The line can
// be made noisy both ways.  The reader thread blocks outside the platform
// layer, so it tells the suite clock.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include <windows.h>

#include "kestrin_emu/emulator.h"
#include "kestrin_emu/line_noise.h"

namespace kestrin_emu {

class PtyPort {
 public:
  struct Options {
    Address peer{};           // the device that "dials in" through the terminal
    uint32_t noiseOneIn = 0;  // line noise each way (0: none)
    uint64_t noiseSeed = 1;
    // Told, on the reader thread, when the peer connects (true) or goes.
    std::function<void(const class PtyPort&, bool)> onCarrier;
  };

  PtyPort(Emulator& stack, uint16_t port, Options options);
  // Hangs up, then closes the terminal.
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool ok() const { return master_ >= 0; }
  // The terminal's path, for the program that dials in.
  const std::string& path() const { return path_; }
  uint16_t port() const { return port_; }
  bool connected() const;
  // The peer goes now and does not come back while this port lives.
  void Hangup();

  // Bytes each way so far (as sent, before the noise), and the noise done.
  size_t bytesIn() const { return in_; }
  size_t bytesOut() const { return out_; }
  size_t bytesDamaged() const;

 private:
  static DWORD WINAPI ReaderMain(LPVOID self);
  void Reader();
  void SetCarrier(bool on);
  void WriteToTerminal(std::span<const uint8_t> bytes);

  Emulator& stack_;
  const uint16_t port_;
  Options options_;
  int master_ = -1;
  std::string path_;
  mutable std::mutex lock_;  // carrier and noise state
  bool connected_ = false;
  bool hungUp_ = false;
  LineNoise noiseIn_, noiseOut_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> in_{0}, out_{0};
  HANDLE thread_ = nullptr;
};

}  // namespace kestrin_emu
