// Real audio through the bridge: espeak-ng speaks a sentence, a WAV
// wave-in device plays it into the general bridge, and sox checks that the
// output, a WAV file or an ALSA "file" PCM, holds the same samples shifted
// by the bridge's latency, with nothing lost or added.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cantrel_fixture.h"
#include "run_command.h"
#include "suite/clock.h"
#include "suite/wave.h"

namespace cantrel::test {
namespace {

using suite::test::RunCommand;

// The number after `label` in sox's "stat" report.
double SoxStat(const std::string& report, const std::string& label) {
  const auto at = report.find(label);
  if (at == std::string::npos) return NAN;
  return std::atof(report.c_str() + report.find(':', at) + 1);
}

// The lag (in samples) at which `out` best matches `in`.
long BestLag(const std::vector<short>& in, const std::vector<short>& out, long maxLag) {
  long best = -1;
  double bestScore = 0;
  for (long lag = 0; lag < maxLag && lag + static_cast<long>(in.size()) <= static_cast<long>(out.size()); ++lag) {
    double score = 0;
    for (size_t i = 0; i < in.size(); i += 4) score += static_cast<double>(in[i]) * out[i + lag];
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

class EspeakNg : public testing::Test {
 protected:
  void SetUp() override {
    speech_ = Scratch("speech.wav");
    RunCommand("espeak-ng -w '" + Scratch("spoken.wav") + "' 'The quick brown fox jumps over the lazy dog.'");
    RunCommand("sox '" + Scratch("spoken.wav") + "' -r 8000 -c 1 -b 16 '" + speech_ + "'");
    input_ = ReadWav(speech_);
    ASSERT_GT(input_.size(), 8000u) << "espeak-ng spoke less than a second";
  }

  // Bridges the speech from device 0 to device 0 of `devices`.
  void Bridge(const std::string& devices) {
    ASSERT_TRUE(suite::wave::Configure(devices));
    Library lib;
    ASSERT_EQ(lib.OpenConnection(0, 0), 1);
    suite::clock::AdvanceBy(input_.size() / 8 + 1000);
    lib.CloseConnection();
  }

  // Finds the lag, then lets sox compare the shifted output with the input.
  void Check(const std::string& output) {
    const std::vector<short> out = ReadWav(output);
    const long lag = BestLag(input_, out, 8000);
    ASSERT_GE(lag, 0);
    std::printf("bridge latency: %ld samples, %.1f ms\n", lag, lag / 8.0);
    RecordProperty("latency_ms", std::to_string(lag / 8.0));
    EXPECT_EQ(lag, 512) << "a buffer of silence and the first recording twice";

    const std::string trimmed = Scratch("trimmed.wav");
    RunCommand("sox '" + output + "' '" + trimmed + "' trim " + std::to_string(lag) + "s " +
               std::to_string(input_.size()) + "s");
    const std::string in = RunCommand("sox '" + speech_ + "' -n stat 2>&1");
    const std::string shifted = RunCommand("sox '" + trimmed + "' -n stat 2>&1");
    const std::string difference = RunCommand("sox -m -v 1 '" + speech_ + "' -v -1 '" + trimmed + "' -n stat 2>&1");
    EXPECT_EQ(SoxStat(shifted, "Samples read"), SoxStat(in, "Samples read")) << shifted;
    EXPECT_NEAR(SoxStat(shifted, "RMS     amplitude"), SoxStat(in, "RMS     amplitude"), 1e-4);
    EXPECT_NEAR(SoxStat(shifted, "Maximum amplitude"), SoxStat(in, "Maximum amplitude"), 1e-4);
    // The same samples: the difference is silence (sox's own rounding aside).
    EXPECT_LT(SoxStat(difference, "Maximum amplitude"), 1e-3) << difference;
  }

  std::string speech_;
  std::vector<short> input_;
};

TEST_F(EspeakNg, SpeechCrossesTheBridgeIntoAWavFile) {
  Bridge("in:wav:Microphone:" + speech_ + ";out:wav:Recorder:" + Scratch("out.wav"));
  Check(Scratch("out.wav"));
}

TEST_F(EspeakNg, SpeechCrossesTheBridgeIntoAnAlsaFilePcm) {
  const std::string raw = Scratch("out.raw");
  Bridge("in:wav:Microphone:" + speech_ + ";out:alsa:Speakers:file:'" + raw + "',raw");
  const std::string wav = Scratch("alsa.wav");
  RunCommand("sox -t raw -r 8000 -e signed -b 16 -c 1 '" + raw + "' '" + wav + "'");
  Check(wav);
}

}  // namespace
}  // namespace cantrel::test
