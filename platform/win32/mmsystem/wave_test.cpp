// The wave devices on the virtual clock: the configured list, capability
// records, formats refused, buffers done in order at the time their
// samples end, gaps, pause, stop and reset, and the timer resolution.
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mmsystem.h"
#include "suite/clock.h"
#include "suite/wave.h"
#include "winreg.h"

namespace {

std::string Scratch(const std::string& name) { return std::string(std::getenv("SUITE_TEST_DIR")) + "/" + name; }

// 16-bit mono samples that differ from their neighbours, so a lost or
// repeated stretch shows.
std::vector<short> Ramp(size_t count) {
  std::vector<short> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<short>(i * 7 + 1);
  return samples;
}

void WriteWav(const std::string& path, const std::vector<short>& samples, int rate = 8000, int channels = 1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

std::vector<short> ReadWav(const std::string& path, int* rate = nullptr) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  if (rate) *rate = info.samplerate;
  return samples;
}

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
  const WORD align = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A header with a buffer of its own.
struct Buffer {
  explicit Buffer(size_t bytes) : data(bytes) {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(bytes);
  }
  Buffer(const Buffer& other) : Buffer(other.data.size()) {}
  Buffer& operator=(const Buffer&) = delete;
  std::vector<char> data;
  WAVEHDR header{};
  const short* Samples() const { return reinterpret_cast<const short*>(data.data()); }
};

// Messages a function callback saw, with the suite time of each.
struct Seen {
  UINT message;
  DWORD_PTR header;
  uint64_t time;
};
void CALLBACK Record(HANDLE, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  reinterpret_cast<std::vector<Seen>*>(instance)->push_back({message, param1, suite::clock::Now()});
}

class WaveTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteWav(Scratch("speech.wav"), Ramp(8000));
    ASSERT_TRUE(suite::wave::Configure("in:wav:Microphone:" + Scratch("speech.wav") + ";out:wav:Recorder:" +
                                       Scratch("out.wav") + ";out:wav,rate=8000,channels=1:Narrow:" +
                                       Scratch("narrow.wav")));
  }
  const WAVEFORMATEX narrow_ = Pcm(8000, 1, 16);
};

TEST_F(WaveTest, ListsTheConfiguredDevicesWithTheirCapabilities) {
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_EQ(waveOutGetNumDevs(), 2u);
  WAVEINCAPSA in{};
  ASSERT_EQ(waveInGetDevCapsA(0, &in, sizeof(in)), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Microphone");
  EXPECT_EQ(in.dwFormats, 0u) << "an 8 kHz file offers none of the 11/22/44 kHz formats";
  WAVEOUTCAPSA out{};
  ASSERT_EQ(waveOutGetDevCapsA(0, &out, sizeof(out)), MMSYSERR_NOERROR);
  EXPECT_STREQ(out.szPname, "Recorder");
  EXPECT_EQ(out.dwFormats, 0xFFFu);
  ASSERT_EQ(waveOutGetDevCapsA(1, &out, sizeof(out)), MMSYSERR_NOERROR);
  EXPECT_EQ(out.dwFormats, 0u);
  EXPECT_EQ(out.wChannels, 1);
  EXPECT_EQ(waveOutGetDevCapsA(2, &out, sizeof(out)), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCapsA(1, &in, sizeof(in)), MMSYSERR_BADDEVICEID);
}

TEST(WaveConfigTest, RefusesMalformedLists) {
  const char* bad[] = {
      "in:wav:Mic",                                  // no target
      "sideways:wav:Mic:/x.wav",                     // direction
      "in:mp3:Mic:/x.wav",                           // backend
      "in:wav,speed=9:Mic:/x.wav",                   // speed out of range
      "in:wav,loud=1:Mic:/x.wav",                    // unknown option
      "in:wav:A name of thirty-two bytes, long:/x",  // too long
      "in:wav::/x.wav",                              // empty name
  };
  for (const char* list : bad) {
    std::string error;
    EXPECT_FALSE(suite::wave::Configure(list, &error)) << list;
    EXPECT_FALSE(error.empty()) << list;
    EXPECT_EQ(waveInGetNumDevs(), 0u) << list;
  }
  EXPECT_TRUE(suite::wave::Configure("in:alsa:Line In:plughw:0,0"));
  WAVEINCAPSA in{};
  ASSERT_EQ(waveInGetDevCapsA(0, &in, sizeof(in)), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Line In") << "an ALSA name keeps its colons";
}

TEST_F(WaveTest, RefusesFormatsADeviceCannotRun) {
  struct Case {
    bool input;
    UINT id;
    WAVEFORMATEX format;
    MMRESULT expected;
  } cases[] = {
      {true, 0, Pcm(8000, 1, 16), MMSYSERR_NOERROR},
      {true, 0, Pcm(8000, 1, 8), MMSYSERR_NOERROR},
      {true, 0, Pcm(16000, 1, 16), WAVERR_BADFORMAT},  // not the file's rate
      {true, 0, Pcm(8000, 2, 16), WAVERR_BADFORMAT},   // not the file's channels
      {false, 0, Pcm(44100, 2, 16), MMSYSERR_NOERROR},
      {false, 1, Pcm(44100, 2, 16), WAVERR_BADFORMAT},  // restricted device
      {false, 0, Pcm(8000, 1, 24), WAVERR_BADFORMAT},
      {false, 0, {3, 1, 8000, 32000, 4, 32, 0}, WAVERR_BADFORMAT},  // IEEE float
      {false, 0, {WAVE_FORMAT_PCM, 1, 8000, 9999, 2, 16, 0}, WAVERR_BADFORMAT},  // byte rate lies
      {false, 2, Pcm(8000, 1, 16), MMSYSERR_BADDEVICEID},
  };
  for (const Case& c : cases) {
    const MMRESULT query = c.input ? waveInOpen(nullptr, c.id, &c.format, 0, 0, WAVE_FORMAT_QUERY)
                                   : waveOutOpen(nullptr, c.id, &c.format, 0, 0, WAVE_FORMAT_QUERY);
    EXPECT_EQ(query, c.expected) << c.id << " " << c.format.nSamplesPerSec << " " << c.format.wBitsPerSample;
    if (c.expected == MMSYSERR_NOERROR) continue;
    HWAVEIN in = nullptr;
    HWAVEOUT out = nullptr;
    EXPECT_EQ(c.input ? waveInOpen(&in, c.id, &c.format, 0, 0, 0) : waveOutOpen(&out, c.id, &c.format, 0, 0, 0),
              c.expected);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(WaveTest, RecordsTheFileBufferByBufferOnTheSuiteClock) {
  std::vector<Seen> seen;
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &narrow_, reinterpret_cast<DWORD_PTR>(Record), reinterpret_cast<DWORD_PTR>(&seen),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  HWAVEIN second = nullptr;
  EXPECT_EQ(waveInOpen(&second, 0, &narrow_, 0, 0, 0), MMSYSERR_ALLOCATED);
  std::vector<Buffer> buffers(3, Buffer(320));  // 20 ms each
  for (Buffer& b : buffers) {
    ASSERT_EQ(waveInPrepareHeader(in, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(b.header.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_INQUEUE));
  }
  suite::clock::AdvanceBy(100);
  EXPECT_EQ(seen.size(), 1u) << "nothing is recorded before the start";
  const uint64_t start = suite::clock::Now();
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(suite::clock::RunUntil([&] { return seen.size() == 4; }, 1000));
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WIM_OPEN));
  const std::vector<short> ramp = Ramp(480);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i + 1].message, static_cast<UINT>(WIM_DATA));
    EXPECT_EQ(seen[i + 1].header, reinterpret_cast<DWORD_PTR>(&buffers[i].header));
    EXPECT_EQ(seen[i + 1].time, start + 20 * (i + 1));
    EXPECT_EQ(buffers[i].header.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    EXPECT_EQ(buffers[i].header.dwBytesRecorded, 320u);
    EXPECT_EQ(std::vector<short>(buffers[i].Samples(), buffers[i].Samples() + 160),
              std::vector<short>(ramp.begin() + 160 * i, ramp.begin() + 160 * (i + 1)));
  }
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(seen.back().message, static_cast<UINT>(WIM_CLOSE));
  EXPECT_EQ(waveInClose(in), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveTest, StopAndResetReturnBuffersAtOnce) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &narrow_, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "open signals the event";
  std::vector<Buffer> buffers(3, Buffer(320));
  for (Buffer& b : buffers) {
    waveInPrepareHeader(in, &b.header, sizeof(WAVEHDR));
    waveInAddBuffer(in, &b.header, sizeof(WAVEHDR));
  }
  EXPECT_EQ(waveInUnprepareHeader(in, &buffers[0].header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
  waveInStart(in);
  suite::clock::AdvanceBy(5);
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  EXPECT_TRUE(buffers[0].header.dwFlags & WHDR_DONE);
  EXPECT_EQ(buffers[0].header.dwBytesRecorded, 80u) << "5 ms of 8 kHz 16-bit mono";
  EXPECT_FALSE(buffers[1].header.dwFlags & WHDR_DONE) << "stop keeps the empty buffers queued";
  suite::clock::AdvanceBy(100);
  EXPECT_FALSE(buffers[1].header.dwFlags & WHDR_DONE);
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  for (Buffer& b : buffers) {
    EXPECT_EQ(b.header.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    EXPECT_EQ(waveInUnprepareHeader(in, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(buffers[1].header.dwBytesRecorded, 0u);
  Buffer unprepared(320);
  EXPECT_EQ(waveInAddBuffer(in, &unprepared.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  CloseHandle(event);
}

TEST_F(WaveTest, PlaysIntoAWholeFileAndCountsTheGaps) {
  std::vector<Seen> seen;
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 1, &narrow_, reinterpret_cast<DWORD_PTR>(Record), reinterpret_cast<DWORD_PTR>(&seen),
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  const std::vector<short> ramp = Ramp(480);
  std::vector<Buffer> buffers(3, Buffer(320));
  for (size_t i = 0; i < 3; ++i) {
    std::memcpy(buffers[i].data.data(), ramp.data() + 160 * i, 320);
    waveOutPrepareHeader(out, &buffers[i].header, sizeof(WAVEHDR));
  }
  const uint64_t start = suite::clock::Now();
  waveOutWrite(out, &buffers[0].header, sizeof(WAVEHDR));
  waveOutWrite(out, &buffers[1].header, sizeof(WAVEHDR));
  EXPECT_EQ(waveOutWrite(out, &buffers[1].header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  ASSERT_TRUE(suite::clock::RunUntil([&] { return seen.size() == 3; }, 1000));
  EXPECT_EQ(seen[1].time, start + 20);
  EXPECT_EQ(seen[2].time, start + 40);
  EXPECT_FALSE(std::filesystem::exists(Scratch("narrow.wav"))) << "the file appears whole, at close";
  suite::clock::AdvanceBy(50);  // the queue runs dry for 50 ms
  waveOutWrite(out, &buffers[2].header, sizeof(WAVEHDR));
  ASSERT_TRUE(suite::clock::RunUntil([&] { return seen.size() == 4; }, 1000));
  const suite::wave::OutputStats stats = suite::wave::GetOutputStats(1);
  EXPECT_EQ(stats.underruns, 1u);
  EXPECT_EQ(stats.silentFrames, 400u);
  EXPECT_EQ(stats.framesPlayed, 480u);
  EXPECT_EQ(stats.lastPeak, 479u * 7 + 1) << "the loudest of the last buffer";
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(seen.back().message, static_cast<UINT>(WOM_CLOSE));

  std::vector<short> expected(ramp.begin(), ramp.begin() + 320);
  expected.resize(320 + 400, 0);
  expected.insert(expected.end(), ramp.begin() + 320, ramp.end());
  EXPECT_EQ(ReadWav(Scratch("narrow.wav")), expected);
}

TEST_F(WaveTest, PauseHoldsPlaybackAndResetReturnsEverything) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &narrow_, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  std::vector<Buffer> buffers(3, Buffer(320));
  for (Buffer& b : buffers) {
    waveOutPrepareHeader(out, &b.header, sizeof(WAVEHDR));
    waveOutWrite(out, &b.header, sizeof(WAVEHDR));
  }
  const uint64_t start = suite::clock::Now();
  suite::clock::AdvanceBy(10);
  ASSERT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
  suite::clock::AdvanceBy(100);
  EXPECT_FALSE(buffers[0].header.dwFlags & WHDR_DONE);
  ASSERT_EQ(waveOutRestart(out), MMSYSERR_NOERROR);
  ASSERT_TRUE(suite::clock::RunUntil([&] { return (buffers[0].header.dwFlags & WHDR_DONE) != 0; }, 1000));
  EXPECT_EQ(suite::clock::Now(), start + 120) << "20 ms of audio and 100 ms of pause";
  ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  for (Buffer& b : buffers) EXPECT_EQ(b.header.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  CloseHandle(event);
}

TEST_F(WaveTest, ThreadCallbacksArriveAsMessages) {
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &narrow_, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  Buffer buffer(320);
  waveOutPrepareHeader(out, &buffer.header, sizeof(WAVEHDR));
  waveOutWrite(out, &buffer.header, sizeof(WAVEHDR));
  std::vector<UINT> messages;
  MSG msg;
  while (messages.size() < 2 && GetMessageA(&msg, nullptr, 0, 0)) {
    messages.push_back(msg.message);
    if (msg.message == MM_WOM_DONE) {
      EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&buffer.header));
    }
  }
  EXPECT_EQ(messages, (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE}));
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, TheMapperPrefersTheSoundMapperDevice) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Multimedia\\Sound Mapper", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Playback", 0, REG_SZ, reinterpret_cast<const BYTE*>("Narrow"), 7);
  const WAVEFORMATEX wide = Pcm(44100, 2, 16);
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &narrow_, 0, 0, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutOpen(nullptr, 1, &narrow_, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  HWAVEOUT again = nullptr;
  EXPECT_EQ(waveOutOpen(&again, 1, &narrow_, 0, 0, 0), MMSYSERR_ALLOCATED) << "the mapper took Narrow";
  waveOutClose(out);
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &wide, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR)
      << "Narrow cannot, so the first that can";
  const DWORD only = 1;
  RegSetValueExA(key, "PreferredOnly", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&only), 4);
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &wide, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
  RegCloseKey(key);
}

TEST(TimerResolutionTest, PeriodsArePaired) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(timeGetDevCaps(&caps, 4), static_cast<MMRESULT>(TIMERR_STRUCT));
  EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOCANDO)) << "no begin to end";
  EXPECT_EQ(timeBeginPeriod(5), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(suite::wave::ActiveTimerPeriod(), 1u);
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(suite::wave::ActiveTimerPeriod(), 5u);
  EXPECT_EQ(timeEndPeriod(5), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(suite::wave::ActiveTimerPeriod(), 0u);
}

}  // namespace
