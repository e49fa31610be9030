// The Bluetooth headset of the virtual world through the microphone and
// speaker bridges: what reaches its speaker, what comes from its
// microphone, and a headset that leaves in the middle.
#include <gtest/gtest.h>

#include "cantrel_fixture.h"
#include "headset_audio.h"
#include "suite/clock.h"
#include "suite/wave.h"

namespace cantrel::test {
namespace {

class HeadsetTest : public testing::Test {
 protected:
  void SetUp() override {
    btworld::Radio radio;
    radio.address = {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
    radio.deviceClass = {0x04, 0x04, 0x20};  // audio, headset
    radio.name = "Headset";
    device_ = &btworld::World::Get().AddDevice(radio);
    headset_ = std::make_unique<btworld::HeadsetAudio>(*device_, Scratch("heard.wav"), Scratch("spoken.wav"));
    WriteWav(Scratch("spoken.wav"), Ramp(8000, 11));
    WriteWav(Scratch("mic.wav"), Ramp(8000));
    ASSERT_TRUE(suite::wave::Configure("in:wav:Microphone:" + Scratch("mic.wav") +
                                       ";in:bt:Bluetooth Audio:mic;out:wav:Speakers:" + Scratch("speakers.wav") +
                                       ";out:bt:Bluetooth Audio:speaker"));
    lib_ = std::make_unique<Library>();
  }
  btworld::RemoteDevice* device_ = nullptr;
  std::unique_ptr<btworld::HeadsetAudio> headset_;
  std::unique_ptr<Library> lib_;
};

TEST_F(HeadsetTest, BridgesReachTheHeadsetOnlyWhileItsAudioLinkIsUp) {
  EXPECT_EQ(lib_->IsBtAudioDevicePresent(), 1);
  EXPECT_EQ(lib_->OpenMicrophoneConnection(0), 0) << "no audio link yet";
  ASSERT_TRUE(headset_->ConnectAudio());

  ASSERT_EQ(lib_->OpenMicrophoneConnection(0), 1);
  suite::clock::AdvanceBy(1500);
  lib_->CloseMicrophoneConnection();
  const std::vector<short> heard = ReadWav(Scratch("heard.wav"));
  const std::vector<short> sent = Ramp(8000);
  ASSERT_GE(heard.size(), 512 + sent.size());
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), heard.begin() + 512)) << "the headset heard the microphone";

  ASSERT_EQ(lib_->OpenSpeakerConnection(0), 1);
  suite::clock::AdvanceBy(1500);
  lib_->CloseSpeakerConnection();
  const std::vector<short> played = ReadWav(Scratch("speakers.wav"));
  const std::vector<short> spoken = Ramp(8000, 11);
  ASSERT_GE(played.size(), 512 + spoken.size());
  EXPECT_TRUE(std::equal(spoken.begin(), spoken.end(), played.begin() + 512)) << "the speakers played the headset";
}

TEST_F(HeadsetTest, AHeadsetThatLeavesEndsTheBridge) {
  ASSERT_TRUE(headset_->ConnectAudio());
  ASSERT_EQ(lib_->OpenSpeakerConnection(0), 1);
  suite::clock::AdvanceBy(500);
  device_->SetInRange(false);
  suite::clock::AdvanceBy(500);
  EXPECT_EQ(suite::clock::RunnableThreads(), 1) << "the bridge's worker ended, nothing spins";
  lib_->CloseSpeakerConnection();
  const std::vector<short> played = ReadWav(Scratch("speakers.wav"));
  EXPECT_GT(played.size(), 2000u);
  EXPECT_LT(played.size(), 5000u) << "playback stopped with the headset";
  EXPECT_EQ(lib_->OpenSpeakerConnection(0), 0) << "out of range";
  device_->SetInRange(true);
  EXPECT_EQ(lib_->OpenSpeakerConnection(0), 0) << "the link stays down until it is brought up";
  ASSERT_TRUE(headset_->ConnectAudio());
  EXPECT_EQ(lib_->OpenSpeakerConnection(0), 1);
  lib_->CloseSpeakerConnection();
}

}  // namespace
}  // namespace cantrel::test
