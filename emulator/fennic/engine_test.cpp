// The engine loaded by name as a program loads it, downloading to the
// local radio of the virtual world.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "BtIf.h"
#include "Fennic.h"
#include "dfu_test_file.h"
#include "engine_fixture.h"
#include "radio_firmware.h"
#include "suite/clock.h"
#include "world.h"

namespace {

using fennic::test::RawImage;
using fennic::test::SuffixFields;
using fennic::test::WithSuffix;
using fennic::test::WriteScratchFile;

struct Status {
  DWORD state = 0, position = 0, total = 0, result = 0;
};

class Engine : public fennic::test::LoadedEngine {
 protected:
  void SetUp() override {
    Load("fennic.dll");
  }

  std::string File(const std::string& name, size_t size, const SuffixFields& fields = {}) {
    return WriteScratchFile(name, WithSuffix(RawImage(size), fields));
  }
  bool Valid(Status& s) { return status_(&s.state, &s.position, &s.total, &s.result) != FALSE; }
  Status Now() {
    Status s;
    EXPECT_TRUE(Valid(s));
    return s;
  }
  // Runs the download to its end; the states it went through.
  std::set<DWORD> RunToEnd(Status& s) {
    std::set<DWORD> states;
    EXPECT_TRUE(suite::clock::RunUntil(
        [&] {
          if (!Valid(s)) return true;
          states.insert(s.state);
          return s.result != FENNIC_PENDING;
        },
        120000));
    return states;
  }
  uint16_t RadioVersion() {
    CBtIf radio;
    DEV_VER_INFO info{};
    EXPECT_TRUE(radio.GetLocalDeviceVersionInfo(&info));
    return info.firmware_version;
  }

};

TEST_F(Engine, DownloadsInBlocksAndTheRadioRestartsOnTheNewFirmware) {
  const std::string path = File("new.dfu", 5000, {.device = 0x0234});
  Status s;
  EXPECT_FALSE(Valid(s)) << "no download yet";
  ASSERT_EQ(start_(path.c_str(), 0), FENNIC_SUCCESS);

  // Mid-transfer the radio is in DFU mode, gone from the world.
  ASSERT_TRUE(suite::clock::RunUntil([&] { return Now().position > 0; }, 60000));
  s = Now();
  EXPECT_EQ(s.state, DWORD{FENNIC_STATE_TRANSFER});
  EXPECT_EQ(s.total, 5000u);
  EXPECT_EQ(s.position % btworld::LocalFirmware().transferSize, 0u) << "whole blocks";
  EXPECT_FALSE(CBtIf().IsDeviceReady());
  EXPECT_EQ(start_(path.c_str(), 0), FENNIC_ALREADY_ACTIVE);

  const std::set<DWORD> states = RunToEnd(s);
  EXPECT_EQ(s.result, DWORD{FENNIC_SUCCESS});
  EXPECT_EQ(s.state, DWORD{FENNIC_STATE_DONE});
  EXPECT_EQ(s.position, 5000u);
  EXPECT_TRUE(states.count(FENNIC_STATE_COMPLETING));
  EXPECT_TRUE(CBtIf().IsDeviceReady());
  EXPECT_EQ(RadioVersion(), 0x0234);
  EXPECT_EQ(btworld::LocalRadioRestarts(), 1);

  // Cleaned up, the status is no longer valid.
  abort_();
  EXPECT_FALSE(Valid(s));
}

TEST_F(Engine, AbortInTheTransferLeavesTheOldFirmware) {
  ASSERT_EQ(start_(File("new.dfu", 50000, {.device = 0x0300}).c_str(), 0), FENNIC_SUCCESS);
  ASSERT_TRUE(suite::clock::RunUntil([&] { return Now().position > 0; }, 60000));
  abort_();
  Status s;
  EXPECT_FALSE(Valid(s));
  ASSERT_TRUE(suite::clock::RunUntil([] { return btworld::LocalRadioPresent(); }, 20000));
  EXPECT_EQ(RadioVersion(), 0x0100);
}

TEST_F(Engine, ScriptedRadioFaultsEndTheDownloadWithTheirCode) {
  struct Case {
    const char* name;
    int64_t failBlock;
    uint32_t restartMs;
    DWORD result;
    bool radioBack;
  };
  const Case cases[] = {
      {"back after 12 s", -1, 12000, FENNIC_DEVICE_NOT_BACK, true},
      {"the first block refused", 0, 1500, FENNIC_DOWNLOAD_FAILED, true},
      {"a later block refused", 3, 1500, FENNIC_IOCTL_FAILED, true},
      // Last: the radio stays away for good.
      {"the radio never comes back", -1, btworld::kNeverBack, FENNIC_DEVICE_NOT_BACK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(suite::clock::RunUntil([] { return btworld::LocalRadioPresent(); }, 60000));
    btworld::Firmware radio = btworld::LocalFirmware();
    radio.version = 0x0100;
    radio.failBlock = c.failBlock;
    radio.restartMs = c.restartMs;
    btworld::SetLocalFirmware(radio);
    ASSERT_EQ(start_(File("new.dfu", 8000, {.device = 0x0400}).c_str(), 0), FENNIC_SUCCESS);
    Status s;
    RunToEnd(s);
    EXPECT_EQ(s.result, c.result);
    abort_();
    EXPECT_EQ(suite::clock::RunUntil([] { return btworld::LocalRadioPresent(); }, 30000), c.radioBack);
    if (c.radioBack && c.failBlock >= 0) {
      EXPECT_EQ(RadioVersion(), 0x0100) << "the old firmware runs";
    }
  }
}

TEST_F(Engine, RefusesFilesItCannotUseWithTheirCode) {
  std::filesystem::create_directory(fennic::test::ScratchPath("folder.dfu"));
  const std::string good = File("good.dfu", 1000);
  struct Case {
    const char* name;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"missing", fennic::test::ScratchPath("missing.dfu"), FENNIC_NO_SUCH_FILE},
      {"a folder, not a file", fennic::test::ScratchPath("folder.dfu"), FENNIC_READ_FAILED},
      {"no suffix", WriteScratchFile("raw.bin", RawImage(1000)), FENNIC_VALIDATION_FAILED},
      {"other vendor", File("vendor.dfu", 1000, {.vendor = 0x1234}), FENNIC_UNSUPPORTED_FIRMWARE},
      {"other product", File("product.dfu", 1000, {.product = 0x0002}), FENNIC_UNSUPPORTED_FIRMWARE},
      {"any vendor and product", File("any.dfu", 1000, {.product = 0xFFFF, .vendor = 0xFFFF}),
       FENNIC_UNSUPPORTED_FIRMWARE},
      {"DfuSe", File("dfuse.dfu", 1000, {.dfu = 0x011A}), FENNIC_BAD_FORMAT},
      {"only a suffix", File("empty.dfu", 0), FENNIC_BAD_FORMAT},
      {"larger than the flash", File("big.dfu", (1u << 20) + 1), FENNIC_BAD_FORMAT},
  };
  for (const Case& c : cases) EXPECT_EQ(start_(c.path.c_str(), 0), c.code) << c.name;
  EXPECT_EQ(start_(nullptr, 0), FENNIC_NO_SUCH_FILE);

  // Without the radio there is nothing to connect to.
  btworld::World::Get().SetLocalFault(btworld::Step::radio, btworld::Behavior::fail);
  EXPECT_EQ(start_(good.c_str(), 0), FENNIC_CONNECT_FAILED);
}

TEST_F(Engine, ATwoGigabyteFileIsRefusedFromItsTail) {
  // Sparse files: 2 GB and a little, one with a suffix naming this radio
  // (its CRC never checked), one with none.
  constexpr off_t kSize = (off_t{1} << 31) + 4096;
  const std::vector<uint8_t> suffix = WithSuffix({});
  auto sparse = [&](const std::string& name, bool withSuffix) {
    const std::string path = fennic::test::ScratchPath(name);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, kSize), 0);
    if (withSuffix) {
      EXPECT_EQ(pwrite(fd, suffix.data(), suffix.size(), kSize - 16), 16);
    }
    close(fd);
    return path;
  };
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(start_(sparse("huge.dfu", true).c_str(), 0), FENNIC_BAD_FORMAT);
  EXPECT_EQ(start_(sparse("huge.bin", false).c_str(), 0), FENNIC_VALIDATION_FAILED);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes kept";
}

}  // namespace
