// The capture, read by a program nobody here wrote: tshark dissects an SDP
// service search attribute exchange, HIDP data packets and an OBEX push from
// the file the world writes, without a malformed packet or an expert error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run_command.h"
#include "obex.h"
#include "obex_server.h"
#include "sdk_test_support.h"
#include "sdp_record.h"

using namespace sdktest;
using btworld::World;

namespace {

class Channel : public CL2CapConn {
 public:
  void OnConnected() override { log.Add("connected"); }
  void OnDataReceived(void* data, UINT16 length) override { log.Add("data " + Hex(static_cast<UINT8*>(data), length)); }
  CallLog log;
};

class Pusher : public COppClient {
 public:
  void OnPushResponse(OPP_RESULT_CODE r, BD_ADDR, WCHAR*) override { log.Add("push " + std::to_string(r)); }
  CallLog log;
};

class Discoverer : public CBtIf {
 public:
  void OnDiscoveryComplete() override { log.Add("discovery complete"); }
  CallLog log;
};

using suite::test::RunCommand;

TEST(Capture, TsharkDissectsSdpHidpAndObexWithoutErrors) {
  ASSERT_EQ(std::system("command -v tshark > /dev/null 2>&1"), 0) << "tshark is missing (scripts/packages.d/btworld.list)";
  const std::string path = std::string(std::getenv("SUITE_TEST_DIR")) + "/air.btsnoop";
  World& w = World::Get();
  ASSERT_TRUE(w.StartCapture(path));

  auto& peer = w.AddDevice(MakeRadio(3, {0x00, 0x05, 0x80}, "Keyboard"));
  peer.AddRecord(btworld::sdp::HidRecord(0x0011, 0x0013, "Virtual keyboard"));
  peer.Listen(0x0013, [](btworld::RemoteChannel& ch) {
    ch.onOpen = [](btworld::RemoteChannel& c) {
      c.Send(btworld::FromHex("A1 01 00 00 04 00 00 00 00 00"));  // key 'a' down
      c.Send(btworld::FromHex("A1 01 00 00 00 00 00 00 00 00"));
    };
  });
  btworld::ObexServer& inbox = peer.AddObjectPushServer();
  BD_ADDR addr;
  std::memcpy(addr, peer.GetAddress().data(), 6);

  Discoverer bt;
  ASSERT_TRUE(bt.StartDiscovery(addr, &guid_SERVCLASS_HUMAN_INTERFACE));
  ASSERT_TRUE(RunUntil([&] { return bt.log.Count("discovery complete") == 1; }));

  CL2CapIf interrupt;
  ASSERT_TRUE(interrupt.AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, 0x0013));
  ASSERT_TRUE(interrupt.Register());
  Channel ch;
  ASSERT_TRUE(ch.Connect(&interrupt, addr));
  ASSERT_TRUE(RunUntil([&] { return ch.log.Count("data") == 2; }));
  UINT8 mouse[] = {0xA1, 0x02, 0x00, 0x05, 0xFB};
  UINT16 written = 0;
  ASSERT_TRUE(ch.Write(mouse, sizeof mouse, &written));
  suite::clock::AdvanceBy(100);
  ch.Disconnect();

  // An object push over the GOEP PSM, in several packets.
  ASSERT_TRUE(bt.StartDiscovery(addr, &CBtIf::guid_SERVCLASS_OBEX_OBJECT_PUSH));
  ASSERT_TRUE(RunUntil([&] { return bt.log.Count("discovery complete") == 2; }));
  CSdpDiscoveryRec rec;
  ASSERT_EQ(bt.ReadDiscoveryRecords(addr, 1, &rec, &CBtIf::guid_SERVCLASS_OBEX_OBJECT_PUSH), 1);
  const std::string file = std::string(std::getenv("SUITE_TEST_DIR")) + "/card.vcf";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    for (int i = 0; i < 2000; ++i) std::fputc('A' + i % 26, f);
    std::fclose(f);
  }
  Pusher pusher;
  const std::u16string wide = btworld::obex::Utf8ToUtf16(file);
  ASSERT_EQ(pusher.Push(addr, wide.c_str(), rec), OPP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return pusher.log.Count("push 0") == 1; }));
  suite::clock::AdvanceBy(5000);
  w.StopCapture();

  char decodeAs[64];
  std::snprintf(decodeAs, sizeof decodeAs, " -d btl2cap.psm==0x%04X,obex", inbox.Psm());
  const std::string tshark = "tshark -r '" + path + "'" + decodeAs;
  const std::string dissection = RunCommand(tshark + " -V 2>&1");
  EXPECT_NE(dissection.find("Service Search Attribute Response"), std::string::npos);
  EXPECT_NE(dissection.find("Service Name: Virtual keyboard"), std::string::npos);
  EXPECT_NE(dissection.find("Bluetooth HID Profile"), std::string::npos);
  EXPECT_NE(dissection.find("Transaction Type: DATA"), std::string::npos);
  EXPECT_NE(dissection.find("Opcode: Put (0x02)"), std::string::npos);
  const std::string summary = RunCommand(tshark + " 2>&1");
  EXPECT_NE(summary.find("Put continue \"card.vcf\""), std::string::npos);
  EXPECT_NE(summary.find("Put final"), std::string::npos);
  EXPECT_EQ(dissection.find("Malformed"), std::string::npos);
  const std::string expert = RunCommand(tshark + " -q -z expert,warn 2>&1");
  EXPECT_EQ(expert.find("Errors"), std::string::npos) << expert;
  EXPECT_EQ(expert.find("Warnings"), std::string::npos) << expert;
}

class Accepting : public CL2CapConn {
 public:
  void OnIncomingConnection() override { Accept(672); }
};

// Lines of tshark's output for the frames a display filter matches.
int Frames(const std::string& tshark, const std::string& filter) {
  const std::string out = RunCommand(tshark + " -Y '" + filter + "' -T fields -e frame.number 2>/dev/null");
  int frames = 0;
  for (char c : out) frames += c == '\n';
  return frames;
}

TEST(Capture, TsharkShowsAPairingAndAConnectionRefusedForItsSecurity) {
  ASSERT_EQ(std::system("command -v tshark > /dev/null 2>&1"), 0) << "tshark is missing (scripts/packages.d/btworld.list)";
  const std::string path = std::string(std::getenv("SUITE_TEST_DIR")) + "/security.btsnoop";
  World& w = World::Get();
  ASSERT_TRUE(w.StartCapture(path));
  CL2CapIf secured;
  ASSERT_TRUE(secured.AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, 0x1013));
  ASSERT_TRUE(secured.Register());
  ASSERT_TRUE(secured.SetSecurityLevel("Keyboard input", BTM_SEC_IN_AUTHENTICATE | BTM_SEC_IN_ENCRYPT, TRUE));
  w.SetPairingAgent(btworld::PasskeyAgent("5309"));

  // One peer knows the passkey and pairs; the other does not and is refused.
  auto& friendly = w.AddDevice(MakeRadio(4, {0x00, 0x05, 0x40}, "Keyboard"));
  friendly.SetPasskey("5309");
  auto& stranger = w.AddDevice(MakeRadio(5, {0x00, 0x05, 0x40}, "Stranger"));
  Accepting ch;
  ASSERT_TRUE(ch.Listen(&secured));
  auto opened = friendly.Connect(0x1013);
  ASSERT_TRUE(RunUntil([&] { return opened->IsOpen(); }));
  opened->Disconnect();
  Accepting next;
  ASSERT_TRUE(next.Listen(&secured));
  auto refused = stranger.Connect(0x1013);
  ASSERT_TRUE(RunUntil([&] { return refused->GetState() == btworld::RemoteChannel::State::refused; }));
  suite::clock::AdvanceBy(3000);
  w.StopCapture();

  const std::string tshark = "tshark -r '" + path + "'";
  struct Case {
    const char* what;
    std::string filter;
    int frames;
  };
  const Case cases[] = {
      {"authentication pending", "btl2cap.result == 1 && btl2cap.status == 1", 2},  // one for each peer
      {"paired", "bthci_evt.code == 0x06 && bthci_evt.status == 0x00", 1},
      {"encrypted", "bthci_evt.code == 0x08 && bthci_evt.encryption_enable == 1", 1},
      {"the stranger's pairing refused", "bthci_evt.code == 0x06 && bthci_evt.status == 0x18", 1},
      {"the security block", "btl2cap.cmd_code == 0x03 && btl2cap.result == 3", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Frames(tshark, c.filter), c.frames) << c.what;
  const std::string dissection = RunCommand(tshark + " -V 2>&1");
  EXPECT_NE(dissection.find("Result: Refused - security block (0x0003)"), std::string::npos);
  EXPECT_NE(dissection.find("Status: Pairing Not Allowed (0x18)"), std::string::npos);
  EXPECT_EQ(dissection.find("Malformed"), std::string::npos);
  const std::string expert = RunCommand(tshark + " -q -z expert,warn 2>&1");
  EXPECT_EQ(expert.find("Errors"), std::string::npos) << expert;
  EXPECT_EQ(expert.find("Warnings"), std::string::npos) << expert;
}

}  // namespace
