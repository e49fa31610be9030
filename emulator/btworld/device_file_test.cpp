// Devices read from a text file: what each line gives, and the lines that
// are skipped.
#include "device_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "world.h"

namespace btworld {
namespace {

TEST(DeviceFile, EachLineAddsADeviceWithItsServices) {
  const std::string path = std::string(std::getenv("SUITE_TEST_DIR")) + "/devices.txt";
  {
    std::ofstream f(path);
    f << "# scripted devices\n"
         "00:0A:3A:58:E2:1F,52020C,Ada's phone,opp ftp\n"
         "\n"
         "00:1B:DC:07:31:42,02010C,Workstation,hid\n"
         "00:1B:DC:07:31,02010C,Too short\n"
         "00:1B:DC:07:31:43,0201,Bad class\n"
         "00:1B:DC:07:31:44,020104,Plain\n";
  }
  World& w = World::Get();
  EXPECT_EQ(LoadDeviceFile(w, path), 3);
  auto devices = w.Devices();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(AddressText(devices[0]->GetAddress()), "00:0A:3A:58:E2:1F");
  EXPECT_EQ(devices[0]->GetRadio().deviceClass, (DeviceClass{0x52, 0x02, 0x0C}));
  EXPECT_EQ(devices[0]->GetRadio().name, "Ada's phone");
  EXPECT_EQ(devices[2]->GetRadio().name, "Plain");
  auto phone = devices[0]->Records();
  ASSERT_EQ(phone.size(), 2u);
  EXPECT_TRUE(phone[0].HasClass(BaseUuid(sdp::kUuidObexObjectPush)));
  EXPECT_TRUE(phone[1].HasClass(BaseUuid(sdp::kUuidObexFileTransfer)));
  auto workstation = devices[1]->Records();
  ASSERT_EQ(workstation.size(), 1u);
  EXPECT_TRUE(workstation[0].HasClass(BaseUuid(sdp::kUuidHid)));
  EXPECT_TRUE(devices[2]->Records().empty());
  EXPECT_EQ(LoadDeviceFile(w, path + ".missing"), -1);
}

}  // namespace
}  // namespace btworld
