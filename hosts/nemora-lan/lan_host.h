// The LAN access driver on a real LAN: the miniport behind the NDIS
// wrapper, its adapter bound to a TAP interface (what the driver indicates
// goes out on the TAP, what the TAP brings goes into the driver's send
// handler), and the emulated kernel stack's RFCOMM server ports offered as
// pseudo-terminals.  Events are printed one per line on standard output.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <kestrin_emu/emulator.h>
#include <kestrin_emu/pty_port.h>
#include <suite/ndis_host.h>

#include "tap_device.h"

namespace nemora_lan {

struct Config {
  std::string tap;
  int ports = 1;                // 1 to 8 server ports
  uint32_t traceMask = 0;       // the driver's trace levels, printed on standard error
  uint32_t noiseOneIn = 0;      // line noise on every terminal (0: none)
  uint64_t noiseSeed = 1;
};

class LanHost {
 public:
  explicit LanHost(Config config);
  ~LanHost();
  LanHost(const LanHost&) = delete;
  LanHost& operator=(const LanHost&) = delete;

  // Attaches the TAP, starts the driver and offers the ports.  False with
  // `error` set; what was started is stopped again.
  bool Start(std::string* error);
  // Hangs up every peer (their leases are released), lets the driver
  // remove its ports, halts it and lets the TAP go.
  void Stop();

  const std::vector<std::unique_ptr<kestrin_emu::PtyPort>>& Terminals() const { return terminals_; }

 private:
  static DWORD WINAPI TapReaderMain(LPVOID self);
  void TapReader();
  // Waits (wall time) until the stack has `count` ports, at most `ms`.
  bool WaitForPorts(size_t count, DWORD ms) const;

  Config config_;
  TapDevice tap_;
  std::unique_ptr<kestrin_emu::Emulator> stack_;
  std::unique_ptr<suite::ndis::MiniportHost> host_;
  std::vector<std::unique_ptr<kestrin_emu::PtyPort>> terminals_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> framesOut_{0}, framesIn_{0}, framesLost_{0};
  HANDLE reader_ = nullptr;
  int traceListener_ = 0;
  bool started_ = false;
};

// The address of the device that dials in on port `index`: the TAP's own,
// made locally administered, with `index + 1` added to its last byte.
kestrin_emu::Address PeerAddress(const MacAddress& tap, int index);

}  // namespace nemora_lan
