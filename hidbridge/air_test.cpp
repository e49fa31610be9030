// What two copies of the program put on the virtual air, read by tshark: the
// client's service search answered with the server's HID record, the input
// reports of a few keys and a mouse move on the interrupt channel, and the
// switch and release messages on the control channel, all decoded as HIDP
// without a malformed packet or an expert error or warning.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "HidServiceRecord.h"
#include "MousePad.h"
#include "pair_fixture.h"
#include "run_command.h"
#include "suite/clock.h"
#include "suite/desktop.h"
#include "suite/driver.h"

namespace {

using namespace hidtest;
using suite::test::RunCommand;
namespace driver = suite::driver;

class OnTheAir : public TwoPcs {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v tshark > /dev/null 2>&1"), 0) << "tshark is missing";
    TwoPcs::SetUp();
  }

  bool ClientCapturing() {
    return client_.On([&] { return g_bRemoteControl && ::IsWindowVisible(client_.View()->m_pCapture->m_hWnd); });
  }

  // tshark on the capture, with the program's two PSMs decoded as HIDP.
  std::string Tshark(const std::string& arguments) const {
    char decodeAs[96];
    std::snprintf(decodeAs, sizeof decodeAs, " -d btl2cap.psm==0x%04X,bthid -d btl2cap.psm==0x%04X,bthid",
                  hidrecord::kControlPsm, hidrecord::kInterruptPsm);
    return RunCommand("tshark -r '" + path_ + "'" + decodeAs + " " + arguments + " 2>&1");
  }

  // The frames a display filter matches, as sent by one radio and as
  // received by the other.
  struct Seen {
    int sent = 0, received = 0;
  };
  Seen Count(const std::string& filter) const {
    Seen seen;
    std::istringstream lines(Tshark("-Y '" + filter + "' -T fields -e frame.p2p_dir"));
    for (std::string line; std::getline(lines, line);) {
      if (line == "0") ++seen.sent;
      if (line == "1") ++seen.received;
    }
    return seen;
  }

  const std::string path_ = ScratchDir() + "/air.btsnoop";
};

TEST_F(OnTheAir, TsharkDecodesTheRecordTheReportsAndTheControlMessages) {
  ASSERT_TRUE(btworld::World::Get().StartCapture(path_));
  ASSERT_TRUE(Connect()) << Screen();

  // The client takes control (Ctrl+F1), types "HI" and moves the mouse from
  // the middle of its screen, where capturing starts.
  client_.OnUi([&] { client_.View()->OnUserKeyboard(); });
  ASSERT_TRUE(driver::WaitUntil([&] { return ClientCapturing(); }, 5000)) << Screen();
  client_.On([&] {
    const SIZE screen = suite::desktop::Current().ScreenSize();
    driver::PressKey('H');
    driver::PressKey('I');
    driver::MoveMouse(screen.cx / 2 + 40, screen.cy / 2 - 12);
  });
  suite::clock::AdvanceBy(500);
  driver::Settle();
  // The server injected what it was sent.
  std::string typed;
  for (const auto& e : server_.On([] { return suite::desktop::Current().Log(); }))
    if (e.kind == suite::desktop::InputEvent::Kind::key && !(e.flags & KEYEVENTF_KEYUP)) typed += char(e.vk);
  EXPECT_EQ(typed, "HI");

  // Ctrl+F1 again hands control back (the release); then the server's
  // "HID Switch" command.
  client_.OnUi([&] { client_.View()->OnUserKeyboard(); });
  ASSERT_TRUE(driver::WaitUntil([&] { return !ClientCapturing(); }, 5000));
  server_.OnUi([&] { server_.View()->HidSwitch(); });
  suite::clock::AdvanceBy(500);
  driver::Settle();
  btworld::World::Get().StopCapture();

  // The client's search, answered with the server's record.
  const std::string dissection = Tshark("-V");
  EXPECT_NE(dissection.find("PDU: Service Search Attribute Response (0x07)"), std::string::npos) << dissection;
  for (const char* attribute :
       {"Service Class ID List (0x1), value = Human Interface Device Service",
        "Protocol Descriptor List (0x4), value = L2CAP:4113 -> HIDP",
        "Service Name (0x100), value = Vurividir UZO Zuzazir", "(HID) Virtual Cable (0x204), value = true"})
    EXPECT_NE(dissection.find(std::string("Service Attribute: ") + attribute), std::string::npos) << attribute;
  EXPECT_EQ(dissection.find("Malformed"), std::string::npos);
  const std::string expert = Tshark("-q -z expert,warn");
  EXPECT_EQ(expert.find("Errors"), std::string::npos) << expert;
  EXPECT_EQ(expert.find("Warnings"), std::string::npos) << expert;

  // Every packet of the session, as tshark reads it.
  const std::string input = "btl2cap.psm == 0x1013 && bthid.transaction_type == 0xa && bthid.parameter.report_type == 1";
  const std::string output = "btl2cap.psm == 0x1011 && bthid.transaction_type == 0xa && bthid.parameter.report_type == 2";
  struct Case {
    const char* what;
    std::string filter;
    int packets;
  };
  const Case cases[] = {
      {"'H' down", input + " && usbhid.boot_report.keyboard.keycode_1 == 0x0b && bthid == a1:01:00:00:0b:00:00:00:00:00", 1},
      {"'I' down", input + " && usbhid.boot_report.keyboard.keycode_1 == 0x0c && bthid == a1:01:00:00:0c:00:00:00:00:00", 1},
      // After each key, and at the end of capturing.
      {"nothing held", input + " && bthid.data.protocol_code == 1 && bthid == a1:01:00:00:00:00:00:00:00:00", 3},
      {"the move", input + " && usbhid.boot_report.mouse.x_displacement == 40 && "
                           "usbhid.boot_report.mouse.y_displacement == -12 && bthid == a1:02:00:28:f4", 1},
      {"no buttons at the end", input + " && bthid.data.protocol_code == 2 && bthid == a1:02:00:00:00", 1},
      // The client's Ctrl+F1 and the server's command.
      {"switch, input half", input + " && bthid == a1:06:06:04:00", 2},
      {"switch, output half", output + " && bthid == a2:06:06:04:00", 2},
      {"release", output + " && bthid == a2:06:05:04:00", 1},
  };
  int packets = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = Count(c.filter);
    EXPECT_EQ(seen.sent, c.packets);
    EXPECT_EQ(seen.received, c.packets);
    packets += c.packets;
  }
  // Nothing else, apart from the probes both sides send every ten seconds.
  const Seen all = Count("bthid && !(" + output + " && bthid == a2:06:07:00:00)");
  EXPECT_EQ(all.sent, packets);
  EXPECT_EQ(all.received, packets);
}

}  // namespace
