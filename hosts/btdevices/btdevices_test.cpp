// bt-devices over a store the virtual world filled: a device found by an
// inquiry, with the services read from it, listed as text and as JSON; a
// connection shown and removed; a device unpaired.
#include <gtest/gtest.h>

#include <atomic>

#include "BtIfClasses.h"
#include "Store.h"
#include "run_command.h"
#include "pairing.h"
#include "sdp_record.h"
#include "suite/clock.h"
#include "world.h"

namespace {

class Inquirer : public CBtIf {
 public:
  void OnInquiryComplete(BOOL, short) override { inquired = true; }
  void OnDiscoveryComplete() override { discovered = true; }
  std::atomic<bool> inquired{false}, discovered{false};
};

std::string Tool(const std::string& args) {
  return suite::test::RunCommand(std::string(BT_DEVICES_PATH) + " " + args + " 2>&1; echo \"exit $?\"");
}

const btworld::Address kPhone{0x00, 0x0A, 0x3A, 0x55, 0x00, 0x01};

}  // namespace

TEST(BtDevices, ListsADeviceTheWorldFoundAndTheServicesItRead) {
  btworld::World& world = btworld::World::Get();
  auto& phone = world.AddDevice(btworld::Radio{kPhone, {0x00, 0x02, 0x0C}, "Phone \"A\\B\""});
  phone.AddRecord(btworld::sdp::ObexObjectPushRecord(0, 9));

  Inquirer bt;
  ASSERT_TRUE(bt.StartInquiry());
  ASSERT_TRUE(suite::clock::RunUntil([&] { return bt.inquired.load(); }, 60000));
  BD_ADDR address;
  std::copy(kPhone.begin(), kPhone.end(), address);
  GUID obex = btstore::ServiceGuid(0x1105);
  ASSERT_TRUE(bt.StartDiscovery(address, &obex));
  ASSERT_TRUE(suite::clock::RunUntil([&] { return bt.discovered.load(); }, 60000));

  EXPECT_EQ(Tool("list devices"),
            "Devices:\n"
            "  00:0a:3a:55:00:01  Phone \"A\\B\"\n"
            "    class 00020c: phone (smartphone)\n"
            "    not paired\n"
            "    services: Object push \"OBEX Object Push\"\n"
            "exit 0\n");
  EXPECT_EQ(Tool("--json list devices"),
            "[{\"address\": \"00:0a:3a:55:00:01\", \"name\": \"Phone \\\"A\\\\B\\\"\", \"class\": \"00020c\", "
            "\"classText\": \"phone (smartphone)\", \"paired\": false, \"services\": [{\"name\": \"OBEX Object "
            "Push\", \"uuid\": 4357}]}]\nexit 0\n");
}

TEST(BtDevices, ShowsRemovesAndUnpairs) {
  const btstore::BdAddr address{0x00, 0x0A, 0x3A, 0x55, 0x00, 0x02};
  btstore::CDeviceRecord device(address);
  device.name = "Laptop";
  device.devClass = {0x00, 0x01, 0x0C};
  device.paired = true;
  device.linkKey.fill(1);
  ASSERT_EQ(device.Write(), 0);
  ASSERT_EQ(btstore::CreateConnection("Laptop FTP", "File Transfer", 0x1106, address, device.devClass, "Laptop", 1, 0,
                                      0),
            0);

  EXPECT_EQ(Tool("show 'Laptop FTP'"),
            "Laptop FTP\n"
            "    device 00:0a:3a:55:00:02 \"Laptop\" (computer (laptop))\n"
            "    application \"File Transfer\": 0x0000, authentication 0, encryption 0\n"
            "exit 0\n");
  EXPECT_NE(Tool("show 00:0a:3a:55:00:02").find("    paired\n"), std::string::npos);

  EXPECT_EQ(Tool("unpair 00:0a:3a:55:00:02"), "exit 0\n");
  EXPECT_FALSE(btstore::IsDevicePaired(address));
  EXPECT_EQ(Tool("unpair 00:0a:3a:55:00:02"), "bt-devices: 00:0a:3a:55:00:02 is not paired\nexit 1\n");
  EXPECT_EQ(Tool("unpair 00:0a:3a"), "bt-devices: \"00:0a:3a\" is not a device address\nexit 1\n");

  EXPECT_EQ(Tool("remove-connection 'laptop ftp'"), "exit 0\n");  // any letter case, as the registry compares
  EXPECT_TRUE(btstore::IsConnectionNameFree("Laptop FTP"));
  EXPECT_EQ(Tool("remove-connection 'Laptop FTP'"), "bt-devices: no connection \"Laptop FTP\"\nexit 1\n");
  EXPECT_EQ(Tool("--json list connections"), "[]\nexit 0\n");
  EXPECT_EQ(Tool("frobnicate").substr(0, 6), "usage:");
}

// The world's link keys and the store's paired flag are one value.
TEST(BtDevices, PairingInTheWorldIsPairingInTheStore) {
  ASSERT_TRUE(btworld::linkkeys::Write(kPhone, btworld::linkkeys::Generate()));
  btstore::BdAddr address;
  std::copy(kPhone.begin(), kPhone.end(), address.begin());
  EXPECT_TRUE(btstore::IsDevicePaired(address));
  EXPECT_NE(Tool("show 00:0a:3a:55:00:01").find("    paired\n"), std::string::npos);
  EXPECT_EQ(Tool("unpair 00:0a:3a:55:00:01"), "exit 0\n");
  EXPECT_FALSE(btworld::linkkeys::Read(kPhone));
}
