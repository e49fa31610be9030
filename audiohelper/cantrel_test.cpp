// Cantrel's exports against configured wave devices: the tables taken at
// load, the Bluetooth search, the Sound Mapper settings, the timer and the
// attach count, and the three bridges end to end.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "cantrel_fixture.h"
#include "mmsystem.h"
#include "suite/clock.h"
#include "suite/runtime.h"
#include "suite/wave.h"
#include "winreg.h"

namespace cantrel::test {
namespace {

const char kMapper[] = "Software\\Microsoft\\Multimedia\\Sound Mapper";

std::string Entry(const char* direction, const char* name, const std::string& file, const char* options = "") {
  return std::string(direction) + ":wav" + options + ":" + name + ":" + Scratch(file) + ";";
}

class CantrelTest : public testing::Test {
 protected:
  // Loads the library over `devices` (the tables are taken at load).
  void Load(const std::string& devices) {
    ASSERT_TRUE(suite::wave::Configure(devices));
    lib_ = std::make_unique<Library>();
  }
  void LoadStandard() {
    WriteWav(Scratch("mic.wav"), Ramp(8000));
    WriteWav(Scratch("headset-mic.wav"), Ramp(8000, 11));
    Load(Entry("in", "Microphone", "mic.wav") + Entry("in", "Bluetooth Audio", "headset-mic.wav") +
         Entry("in", "Bluetooth Audio", "mic.wav") + Entry("out", "Speakers", "speakers.wav") +
         Entry("out", "Bluetooth Audio", "headset.wav"));
  }
  std::string ReadString(const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMapper, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char data[64] = {};
    DWORD size = sizeof(data) - 1, type = 0;
    const LSTATUS status = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "<none>";
    return std::to_string(type) + ":" + std::string(data, size);
  }
  void SetString(const char* value, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kMapper, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
  }
  std::unique_ptr<Library> lib_;
};

TEST_F(CantrelTest, TablesAreTakenAtLoadAndSearchedByExactName) {
  LoadStandard();
  ASSERT_TRUE(suite::wave::Configure(""));  // later changes are not seen
  EXPECT_EQ(lib_->GetNumberWaveInDevices(), 3);
  EXPECT_EQ(lib_->GetNumberWaveOutDevices(), 2);
  WAVE_DEVICE_INFO info{};
  ASSERT_EQ(lib_->GetWaveOutDeviceInfo(1, &info), 1);
  EXPECT_EQ(info.kind, 1);
  EXPECT_EQ(info.index, 1);
  EXPECT_STREQ(info.name, "Bluetooth Audio");
  ASSERT_EQ(lib_->GetWaveInDeviceInfo(0, &info), 1);
  EXPECT_EQ(info.kind, 0);
  EXPECT_STREQ(info.name, "Microphone");
  EXPECT_EQ(lib_->GetWaveInDeviceInfo(3, &info), 0);
  EXPECT_EQ(lib_->GetWaveOutDeviceInfo(2, &info), 0);
  UINT index = 99;
  ASSERT_EQ(lib_->FindBtAudioInputDevice(&index), 1);
  EXPECT_EQ(index, 1u) << "the lowest of two";
  ASSERT_EQ(lib_->FindBtAudioOutputDevice(&index), 1);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(lib_->IsBtAudioDevicePresent(), 1);
  EXPECT_EQ(lib_->IsBtAudioOutputDevicePresent(), 1);
}

TEST_F(CantrelTest, WithoutABluetoothDeviceNothingOpens) {
  WriteWav(Scratch("mic.wav"), Ramp(800));
  Load(Entry("in", "Microphone", "mic.wav") + Entry("out", "bluetooth audio", "x.wav") +
       Entry("in", "Bluetooth Audio ", "mic.wav"));
  EXPECT_EQ(lib_->IsBtAudioDevicePresent(), 0);
  EXPECT_EQ(lib_->IsBtAudioInputDevicePresent(), 0);
  EXPECT_EQ(lib_->IsBtAudioOutputDevicePresent(), 0);
  EXPECT_EQ(lib_->OpenMicrophoneConnection(0), 0);
  EXPECT_EQ(lib_->OpenSpeakerConnection(0), 0);
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &format, 0, 0, 0), MMSYSERR_NOERROR) << "the microphone was left alone";
  waveInClose(in);
}

TEST_F(CantrelTest, PreferredDevicesLiveInTheSoundMapperSettings) {
  LoadStandard();
  WAVE_DEVICE_INFO info{};
  info.index = 5;
  EXPECT_EQ(lib_->GetPreferredWaveInDevice(&info), 0) << "no settings yet";
  EXPECT_EQ(info.index, -1);

  EXPECT_EQ(lib_->SetPreferredWaveInDevice(1), 0) << "the registry's success code";
  EXPECT_EQ(ReadString("Record"), "1:Bluetooth Audio");
  EXPECT_EQ(ReadString("UserRecord"), "1:Bluetooth Audio");
  ASSERT_EQ(lib_->GetPreferredWaveInDevice(&info), 1);
  EXPECT_EQ(info.kind, 0);
  EXPECT_EQ(info.index, 1);
  EXPECT_STREQ(info.name, "Bluetooth Audio");

  EXPECT_EQ(lib_->SetPreferredWaveOutDevice(2), 0);
  EXPECT_EQ(ReadString("Playback"), "<none>") << "an index past the end writes nothing";
  SetString("Playback", "Headphones");
  EXPECT_EQ(lib_->GetPreferredWaveOutDevice(&info), 0);
  EXPECT_EQ(info.kind, 1);
  EXPECT_EQ(info.index, -1);
  EXPECT_STREQ(info.name, "Headphones");

  // Values whose data does not fit are passed over, the wanted one too.
  SetString("Playback", std::string(40, 'x'));
  EXPECT_EQ(lib_->GetPreferredWaveOutDevice(&info), 0);
  SetString("AAA long value first", std::string(60, 'y'));
  EXPECT_EQ(lib_->SetPreferredWaveOutDevice(0), 0);
  ASSERT_EQ(lib_->GetPreferredWaveOutDevice(&info), 1);
  EXPECT_EQ(info.index, 0);
}

TEST_F(CantrelTest, PreferredOnlyFlag) {
  LoadStandard();
  DWORD flag = 7;
  EXPECT_EQ(lib_->GetPreferredDeviceFlag(&flag), 0);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(lib_->SetPreferredDeviceFlag(42), 0);
  ASSERT_EQ(lib_->GetPreferredDeviceFlag(&flag), 1);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(lib_->SetPreferredDeviceFlag(0), 0);
  ASSERT_EQ(lib_->GetPreferredDeviceFlag(&flag), 1);
  EXPECT_EQ(flag, 0u);
}

// The shared values as another process would see them.
const int32_t* SharedValues() {
  const int fd = ::open((suite::runtime::Folder() + "/cantrel-shared").c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  void* p = ::mmap(nullptr, 8, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  return p == MAP_FAILED ? nullptr : static_cast<const int32_t*>(p);
}

DWORD WINAPI CallIn(LPVOID lib) {
  static_cast<Library*>(lib)->IsMultimediaTimerEnabled();
  return 0;
}

TEST_F(CantrelTest, TheTimerStaysRaisedWhileAnyThreadIsAttached) {
  LoadStandard();
  const int32_t* shared = SharedValues();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared[0], 1) << "the loading thread";
  EXPECT_EQ(lib_->IsMultimediaTimerEnabled(), 0);
  EXPECT_EQ(lib_->DisableMultimediaTimer(), 0);
  ASSERT_EQ(lib_->EnableMultimediaTimer(), 1);
  EXPECT_EQ(lib_->EnableMultimediaTimer(), 1);
  EXPECT_EQ(suite::wave::ActiveTimerPeriod(), 1u);
  EXPECT_EQ(shared[1], 1);

  HANDLE thread = CreateThread(nullptr, 0, CallIn, lib_.get(), 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  // The handle is signalled when the thread function returns; the detach
  // comes a moment later, as the thread's last act.
  for (int i = 0; i < 2000 && __atomic_load_n(&shared[0], __ATOMIC_ACQUIRE) != 1; ++i) usleep(1000);
  EXPECT_EQ(shared[0], 1) << "a thread that ends detaches";
  EXPECT_EQ(suite::wave::ActiveTimerPeriod(), 1u);

  lib_.reset();  // the last detach ends the period
  EXPECT_EQ(shared[0], 0);
  EXPECT_EQ(shared[1], 0);
  EXPECT_EQ(suite::wave::ActiveTimerPeriod(), 0u);
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOCANDO)) << "begun once, ended once";
}

// Where in `out` the samples of `in` start, or -1.
long FindStart(const std::vector<short>& out, const std::vector<short>& in) {
  for (size_t i = 0; i + in.size() <= out.size(); ++i)
    if (std::equal(in.begin(), in.end(), out.begin() + static_cast<long>(i))) return static_cast<long>(i);
  return -1;
}

TEST_F(CantrelTest, BridgesCarryEverySampleInOrder) {
  LoadStandard();
  struct Case {
    const char* what;
    int (*open)(Library&);
    int (*close)(Library&);
    const char* output;
    std::vector<short> input;
  } cases[] = {
      {"general", [](Library& l) { return l.OpenConnection(0, 0); }, [](Library& l) { return l.CloseConnection(); },
       "speakers.wav", Ramp(8000)},
      {"microphone", [](Library& l) { return l.OpenMicrophoneConnection(0); },
       [](Library& l) { return l.CloseMicrophoneConnection(); }, "headset.wav", Ramp(8000)},
      {"speaker", [](Library& l) { return l.OpenSpeakerConnection(0); },
       [](Library& l) { return l.CloseSpeakerConnection(); }, "speakers.wav", Ramp(8000, 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.open(*lib_), 1);
    EXPECT_EQ(c.open(*lib_), 0) << "a running bridge does not open twice";
    suite::clock::AdvanceBy(1500);
    c.close(*lib_);
    const std::vector<short> out = ReadWav(Scratch(c.output));
    const long start = FindStart(out, c.input);
    ASSERT_GE(start, 0) << "the whole second, unbroken";
    // A buffer of silence, then the first recording twice, as the cushion.
    EXPECT_EQ(start, 512);
  }
}

TEST_F(CantrelTest, ABridgeToADeviceThatRefusesTheFormatFailsWhole) {
  WriteWav(Scratch("mic.wav"), Ramp(800));
  Load(Entry("in", "Microphone", "mic.wav") + Entry("out", "Wideband", "wide.wav", ",rate=16000"));
  EXPECT_EQ(lib_->OpenConnection(0, 0), 0);
  EXPECT_EQ(lib_->OpenConnection(0, 5), 0);
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &format, 0, 0, 0), MMSYSERR_NOERROR) << "released after the failed start";
  waveInClose(in);
  EXPECT_EQ(suite::wave::GetOutputStats(0).framesPlayed, 0u);
}

}  // namespace
}  // namespace cantrel::test
