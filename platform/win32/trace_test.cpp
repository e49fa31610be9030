// The trace sink: captures by channel, listeners, and OutputDebugStringA.
#include <gtest/gtest.h>

#include "suite/trace.h"
#include "windows.h"

namespace {

TEST(Trace, CapturesSeeTheirChannelsAndListenersEveryLine) {
  suite::trace::Capture all;
  suite::trace::Capture debug("debug");
  std::vector<std::string> heard;
  const int id = suite::trace::AddListener(
      [](void* context, std::string_view channel, std::string_view text) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(channel) + ":" + std::string(text));
      },
      &heard);
  OutputDebugStringA("Fail to create control channel\n");
  suite::trace::Write("ppp", "Nemora.SYS: LCP up");
  suite::trace::RemoveListener(id);
  OutputDebugStringA("after");

  EXPECT_EQ(all.Lines().size(), 3u);
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{"Fail to create control channel\n", "after"}));
  EXPECT_TRUE(all.Contains("LCP up"));
  EXPECT_FALSE(debug.Contains("LCP up"));
  EXPECT_EQ(debug.Count("c"), 1u);
  EXPECT_EQ(heard, (std::vector<std::string>{"debug:Fail to create control channel\n", "ppp:Nemora.SYS: LCP up"}));
  debug.Clear();
  EXPECT_TRUE(debug.Lines().empty());
  {
    suite::trace::Capture gone;
  }
  OutputDebugStringA(nullptr);
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{""});
}

}  // namespace
