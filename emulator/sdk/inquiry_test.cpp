// Inquiry through CBtIf: answers in time order on the SDK's thread,
// repeats, names and the connected flag, completion, StopInquiry, faults.
#include <gtest/gtest.h>

#include "sdk_test_support.h"

using namespace sdktest;
using btworld::Behavior;
using btworld::Step;
using btworld::World;

namespace {

class Inquirer : public CBtIf {
 public:
  void OnDeviceResponded(BD_ADDR bda, DEV_CLASS cls, BD_NAME name, BOOL connected) override {
    log.Add("device " + Hex(bda, 6) + " class " + Hex(cls, 3) + " name '" + reinterpret_cast<char*>(name) + "'" +
            (connected ? " connected" : ""));
  }
  void OnInquiryComplete(BOOL success, short n) override {
    log.Add("complete " + std::to_string(success) + " " + std::to_string(n));
  }
  CallLog log;
};

TEST(Inquiry, AnswersArriveInTimeOrderWithRepeatsThenCompletionAfterTenSeconds) {
  World& w = World::Get();
  auto& phone = w.AddDevice(MakeRadio(1, {0x52, 0x02, 0x0C}, "Phone"));
  auto& laptop = w.AddDevice(MakeRadio(2, {0x02, 0x01, 0x0C}, "Laptop"));
  phone.SetInquiryResponses({{3000, false, false}, {6000, true, false}});
  laptop.SetInquiryResponses({{1500, true, true}});

  Inquirer bt;
  const uint64_t start = suite::clock::Now();
  ASSERT_TRUE(bt.StartInquiry());
  ASSERT_TRUE(RunUntil([&] { return bt.log.Count("complete") == 1; }));

  EXPECT_EQ(bt.log.Lines(), (std::vector<std::string>{
                                "device 00 0A 3A 55 00 02 class 02 01 0C name 'Laptop' connected",
                                "device 00 0A 3A 55 00 01 class 52 02 0C name ''",
                                "device 00 0A 3A 55 00 01 class 52 02 0C name 'Phone'",
                                "complete 1 2",
                            }));
  const auto times = bt.log.Times();
  EXPECT_EQ(times[0] - start, 1500u);
  EXPECT_EQ(times[1] - start, 3000u);
  EXPECT_EQ(times[3] - start, 10000u);
  for (DWORD t : bt.log.Threads()) EXPECT_NE(t, GetCurrentThreadId());
}

TEST(Inquiry, DefaultAnswersComeOncePerDeviceWithTheName) {
  World& w = World::Get();
  w.AddDevice(MakeRadio(1, {0, 1, 4}, "First"));
  w.AddDevice(MakeRadio(2, {0, 1, 4}, "Second"));
  w.AddDevice(MakeRadio(3, {0, 1, 4}, "Away")).SetInRange(false);
  w.AddDevice(MakeRadio(4, {0, 1, 4}, "Hidden")).SetFault(Step::inquiry, Behavior::silent);
  Inquirer bt;
  ASSERT_TRUE(bt.StartInquiry());
  ASSERT_TRUE(RunUntil([&] { return bt.log.Count("complete") == 1; }));
  const auto lines = bt.log.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("'First'"), std::string::npos);
  EXPECT_NE(lines[1].find("'Second'"), std::string::npos);
  EXPECT_EQ(lines[2], "complete 1 2");
}

TEST(Inquiry, StopInquiryEndsItWithoutCompletionAndASecondStartIsRefusedWhileRunning) {
  World& w = World::Get();
  w.AddDevice(MakeRadio(1, {0, 1, 4}, "Late")).SetInquiryResponses({{5000, true, false}});
  Inquirer bt;
  ASSERT_TRUE(bt.StartInquiry());
  EXPECT_FALSE(bt.StartInquiry());
  suite::clock::AdvanceBy(2000);
  bt.StopInquiry();
  suite::clock::AdvanceBy(20000);
  EXPECT_TRUE(bt.log.Lines().empty());
  // Stopped, it starts again (the programs wait 100 ms in between).
  suite::clock::AdvanceBy(100);
  EXPECT_TRUE(bt.StartInquiry());
  ASSERT_TRUE(RunUntil([&] { return bt.log.Count("complete") == 1; }));
  EXPECT_EQ(bt.log.Count("device"), 1u);
}

TEST(Inquiry, LocalFaultsFailOrSilenceTheStart) {
  World& w = World::Get();
  w.AddDevice(MakeRadio(1, {0, 1, 4}, "Any"));
  Inquirer bt;
  w.SetLocalFault(Step::start_inquiry, Behavior::fail);
  EXPECT_FALSE(bt.StartInquiry());
  w.SetLocalFault(Step::start_inquiry, Behavior::silent);
  EXPECT_TRUE(bt.StartInquiry());
  suite::clock::AdvanceBy(60000);
  EXPECT_TRUE(bt.log.Lines().empty());
}

TEST(LocalRadio, TheEnvironmentChoosesTheLocalRadio) {
  setenv("SUITE_BT_LOCAL", "00:11:22:33:44:55,5A020C,Pocket PC", 1);
  CBtIf bt;
  BD_ADDR addr;
  DEV_CLASS cls;
  BD_NAME name;
  ASSERT_TRUE(bt.GetLocalDeviceInfo(addr, cls, name));
  EXPECT_EQ(Hex(addr, 6), "00 11 22 33 44 55");
  EXPECT_EQ(Hex(cls, 3), "5A 02 0C");
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Pocket PC");
  World::Get().SetLocalRadio(MakeRadio(0x77, {0, 1, 4}, "Test radio"));
  ASSERT_TRUE(bt.GetLocalDeviceInfo(addr, cls, name));
  EXPECT_EQ(addr[5], 0x77);
  EXPECT_TRUE(bt.IsDeviceReady());
  World::Get().SetLocalFault(Step::radio, Behavior::fail);
  EXPECT_FALSE(bt.IsDeviceReady());
}

TEST(Inquiry, ALongNameIsCutToFitTheNameField) {
  World::Get().AddDevice(MakeRadio(1, {0, 1, 4}, std::string(300, 'n')));
  Inquirer bt;
  ASSERT_TRUE(bt.StartInquiry());
  ASSERT_TRUE(RunUntil([&] { return bt.log.Count("complete") == 1; }));
  const std::string line = bt.log.Lines()[0];
  EXPECT_NE(line.find("'" + std::string(247, 'n') + "'"), std::string::npos);
}

}  // namespace
