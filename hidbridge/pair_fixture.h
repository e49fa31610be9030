// Two PCs, each with a radio of its own and a copy of the program: the
// server (started first, listening) and the client that connects to it.
#pragma once

#include <string>

#include "test_fixture.h"

namespace hidtest {

// The passkey the person enters on both PCs when they pair.
constexpr const char* kPasskey = "2468";

// One PC of the emulated world: a machine with its radio, whose pairing
// agent answers with kPasskey.
struct Pc {
  Pc(const char* name, UINT8 last, const char* radioName);
  std::shared_ptr<suite::machine::Machine> machine;
  BD_ADDR address{};
  btworld::Address radio{};
};

class TwoPcs : public Computer {
 protected:
  void SetUp() override;
  void TearDown() override;
  // What the computer holds before the copies start.
  virtual void BeforeStart() {}

  // The client inquires and lists what answers.
  void ClientInquires();
  // ... and selects the server's row.
  void ClientFindsServer();
  // The whole way a person connects: inquire, select the server, click
  // "Connect"; true once both sides have handled the completion.
  bool Connect();
  bool WaitConnected();
  int ServerRow() const { return client_.RowOf(serverPc_.address); }

  // A LAN access adapter instance under the NT network class key, and
  // the peer remembered there.
  static void AddLanAccessAdapter(const char* instance);
  static std::string KnownDevice(const char* instance);
  static void SetKnownDevice(const char* instance, const BD_ADDR address);

  Pc serverPc_{"server", 0x51, "Server PC"};
  Pc clientPc_{"client", 0xC1, "Client PC"};
  Program server_{serverPc_.machine};
  Program client_{clientPc_.machine};
};

}  // namespace hidtest
