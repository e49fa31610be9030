// Animation clips play on the suite clock, frame by frame, while the
// program's thread does something else.
#include <gtest/gtest.h>

#include "controls_test_util.h"
#include "suite/controls.h"

using namespace controls_test;
using suite::controls::AnimateOf;
using suite::controls::kAnimateFrameMs;

namespace {

// Drives the animation control through its message macros and moves the suite clock by hand, so
// the expected frames follow from arithmetic and no test has to wait. Each test starts with a
// fresh parent window and one child control. A test opens a clip, plays it, advances the clock,
// then reads the result back through AnimateOf. The parent records the WM_COMMAND codes it
// receives, which shows when a start or stop was announced.
class AnimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create());
    // No instance: clips come from the module that made the control.
    clip = Child(parent.hwnd, ANIMATE_CLASSA, "", ACS_CENTER | ACS_TRANSPARENT, 7312, 40, 40);
    ASSERT_TRUE(clip);
  }
  void TearDown() override { DestroyWindow(parent.hwnd); }
  Parent parent;
  HWND clip = nullptr;
};

TEST_F(AnimateTest, ARepeatedPlayLoopsOverItsRangeUntilStopped) {
  ASSERT_TRUE(Animate_Open(clip, MAKEINTRESOURCEA(155)));
  EXPECT_EQ(AnimateOf(clip)->frames, 15);
  // The repeat count of -1 means play for ever, so only a stop or closing the clip ends this play.
  ASSERT_TRUE(Animate_Play(clip, 0, 14, -1));
  EXPECT_EQ(parent.Codes(WM_COMMAND), std::vector<UINT>{ACN_START});

  // Two and a half frame times count as 2 whole steps. The half is not lost: with the 14 frame
  // times added below, 16 steps have passed, and 16 % 15 gives frame 1.
  suite::clock::AdvanceBy(2 * kAnimateFrameMs + kAnimateFrameMs / 2);
  EXPECT_EQ(AnimateOf(clip)->frame, 2);
  suite::clock::AdvanceBy(14 * kAnimateFrameMs);
  EXPECT_EQ(AnimateOf(clip)->frame, 1) << "after frame 14 the play starts over";
  EXPECT_TRUE(AnimateOf(clip)->playing);
  EXPECT_EQ(suite::controls::Describe(clip), std::vector<std::string>{"<animation searching: frame 2 of 15, playing>"});

  EXPECT_TRUE(Animate_Stop(clip));
  suite::clock::AdvanceBy(5 * kAnimateFrameMs);
  EXPECT_FALSE(AnimateOf(clip)->playing);
  EXPECT_EQ(AnimateOf(clip)->frame, 1) << "a stopped clip keeps its frame";
  EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{ACN_START, ACN_STOP}));

  EXPECT_TRUE(Animate_Close(clip));
  EXPECT_FALSE(AnimateOf(clip)->open);
  EXPECT_FALSE(Animate_Play(clip, 0, -1, 1)) << "nothing to play once closed";
}

TEST_F(AnimateTest, ACountedPlayEndsOnItsLastFrame) {
  ASSERT_TRUE(Animate_Open(clip, MAKEINTRESOURCEA(135)));
  ASSERT_TRUE(Animate_Play(clip, 2, 4, 2));
  // Frames 2 to 4 make a round of 3, so two rounds last 6 steps. After 4 steps the frame is 2 + 4
  // % 3 = 3; after 14 the play is over and rests on frame 4.
  suite::clock::AdvanceBy(4 * kAnimateFrameMs);
  EXPECT_EQ(AnimateOf(clip)->frame, 3) << "second round, second frame";
  EXPECT_TRUE(AnimateOf(clip)->playing);
  suite::clock::AdvanceBy(10 * kAnimateFrameMs);
  EXPECT_FALSE(AnimateOf(clip)->playing);
  EXPECT_EQ(AnimateOf(clip)->frame, 4);

  // The whole clip, once, with -1 for its last frame.
  ASSERT_TRUE(Animate_Play(clip, 0, -1, 1));
  EXPECT_EQ(AnimateOf(clip)->to, 9);
}

TEST_F(AnimateTest, MissingClipsAndBadRangesAreRefused) {
  EXPECT_FALSE(Animate_Open(clip, MAKEINTRESOURCEA(1002)));
  EXPECT_FALSE(AnimateOf(clip)->open);
  ASSERT_TRUE(Animate_OpenEx(clip, GetModuleHandleA(nullptr), "#135"));
  EXPECT_FALSE(Animate_Play(clip, 0, 10, 1)) << "the clip has frames 0 to 9";
  EXPECT_FALSE(Animate_Play(clip, 5, 4, 1));
  EXPECT_FALSE(AnimateOf(clip)->playing);
}

TEST_F(AnimateTest, AutoplayStartsWithTheClip) {
  HWND autoplay = Child(parent.hwnd, ANIMATE_CLASSA, "", ACS_AUTOPLAY, 10318, 60, 50);
  ASSERT_TRUE(Animate_Open(autoplay, MAKEINTRESOURCEA(135)));
  // Autoplay loops over the whole clip of ten frames, so 25 steps give 25 % 10 = 5.
  suite::clock::AdvanceBy(25 * kAnimateFrameMs);
  EXPECT_TRUE(AnimateOf(autoplay)->playing);
  EXPECT_EQ(AnimateOf(autoplay)->frame, 5);
}

}  // namespace
