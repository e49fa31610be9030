// DFU files made and checked by dfu-suffix (and dfuse-pack) from Debian's
// dfu-util, fed to the engine: what dfu-suffix --add makes for this radio
// downloads, and each file dfu-suffix --check refuses the engine refuses.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Fennic.h"
#include "dfu_suffix.h"
#include "dfu_test_file.h"
#include "engine_fixture.h"
#include "run_command.h"
#include "suite/clock.h"

namespace {

using fennic::test::RawImage;
using fennic::test::ScratchPath;
using fennic::test::WriteScratchFile;

// The exit status of a shell command (its output goes nowhere).
int ExitStatus(const std::string& command) {
  const std::string out = suite::test::RunCommand(command + " >/dev/null 2>&1; echo $?");
  return std::stoi(out);
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// A raw image made a DFU file by dfu-suffix --add.
std::string AddSuffix(const std::string& name, size_t size, const std::string& options) {
  const std::string path = WriteScratchFile(name, RawImage(size));
  EXPECT_EQ(ExitStatus("dfu-suffix " + options + " --add " + Quoted(path)), 0) << name;
  return path;
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool DfuSuffixAccepts(const std::string& path) { return ExitStatus("dfu-suffix --check " + Quoted(path)) == 0; }

class DfuSuffixPeer : public fennic::test::LoadedEngine {
 protected:
  void SetUp() override {
    ASSERT_EQ(ExitStatus("command -v dfu-suffix"), 0) << "dfu-suffix (Debian's dfu-util) is not installed";
    Load("Fennic.DLL");
  }
  // Starts the file and, when it started, lets the download end.
  DWORD Download(const std::string& path) {
    const int code = start_(path.c_str(), 0);
    if (code != FENNIC_SUCCESS) return static_cast<DWORD>(code);
    DWORD state = 0, position = 0, total = 0, result = FENNIC_PENDING;
    EXPECT_TRUE(suite::clock::RunUntil(
        [&] { return status_(&state, &position, &total, &result) && result != FENNIC_PENDING; }, 120000));
    abort_();
    return result;
  }

};

const std::string kRadio = "-v 0a12 -p 0001";

TEST_F(DfuSuffixPeer, FilesMadeByDfuSuffixAddDownloadToTheRadio) {
  // Sizes around the radio's 1023-byte blocks, and the CRC's 8-byte steps.
  for (size_t size : {size_t{1}, size_t{7}, size_t{1023}, size_t{1024}, size_t{20000}}) {
    SCOPED_TRACE(size);
    const std::string path = AddSuffix("image" + std::to_string(size) + ".dfu", size, kRadio + " -d 0234");
    const fennic::SuffixCheck check = fennic::CheckDfuFile(Bytes(path));
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check.suffix.bcdDevice, 0x0234);
    EXPECT_EQ(check.suffix.idVendor, 0x0A12);
    EXPECT_EQ(check.suffix.idProduct, 0x0001);
    EXPECT_EQ(Download(path), DWORD{FENNIC_SUCCESS});
  }
}

TEST_F(DfuSuffixPeer, FilesDfuSuffixCheckRefusesAreRefused) {
  const std::string goodPath = AddSuffix("good.dfu", 3000, kRadio + " -d 0300");
  ASSERT_TRUE(DfuSuffixAccepts(goodPath));
  const std::vector<uint8_t> good = Bytes(goodPath);
  auto changed = [&](const char* name, auto change) {
    std::vector<uint8_t> bytes = good;
    change(bytes);
    return WriteScratchFile(name, bytes);
  };
  const size_t n = good.size();
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"no suffix", WriteScratchFile("raw.bin", RawImage(3000))},
      {"one image byte flipped", changed("flip-image.dfu", [](auto& b) { b[1500] ^= 0x20; })},
      {"the version flipped", changed("flip-device.dfu", [n](auto& b) { b[n - 16] ^= 0x01; })},
      {"a CRC byte flipped", changed("flip-crc.dfu", [n](auto& b) { b[n - 1] ^= 0x80; })},
      {"signature", changed("signature.dfu", [n](auto& b) { b[n - 8] = 'X'; })},
      {"bLength beyond the file", changed("long.dfu", [n](auto& b) { b[n - 5] = 0xFF; })},
      {"bLength below 16", changed("short.dfu", [n](auto& b) { b[n - 5] = 15; })},
      {"only the suffix's last 15 bytes", changed("cut.dfu", [](auto& b) { b.erase(b.begin(), b.end() - 15); })},
      {"empty", WriteScratchFile("empty.dfu", {})},
      {"one byte", WriteScratchFile("one.dfu", RawImage(1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DfuSuffixAccepts(c.path));
    EXPECT_EQ(start_(c.path.c_str(), 0), FENNIC_VALIDATION_FAILED);
  }
}

TEST_F(DfuSuffixPeer, FilesDfuSuffixAcceptsButThisRadioCannotTakeAreRefused) {
  struct Case {
    const char* name;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"another vendor", AddSuffix("vendor.dfu", 3000, "-v 1234 -p 0001"), FENNIC_UNSUPPORTED_FIRMWARE},
      {"another product", AddSuffix("product.dfu", 3000, "-v 0a12 -p 0002"), FENNIC_UNSUPPORTED_FIRMWARE},
      {"no vendor or product (0xFFFF)", AddSuffix("any.dfu", 3000, ""), FENNIC_UNSUPPORTED_FIRMWARE},
      // dfu-suffix takes any bcdDFU; the engine knows DFU 1.0/1.1 and DfuSe.
      {"bcdDFU 0x0110",
       WriteScratchFile("dfu0110.dfu", fennic::test::WithSuffix(RawImage(3000), {.dfu = 0x0110})),
       FENNIC_VALIDATION_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DfuSuffixAccepts(c.path));
    EXPECT_EQ(start_(c.path.c_str(), 0), c.code);
  }
}

TEST_F(DfuSuffixPeer, DfuSeFilesAreRefusedAsAFormatTheRadioDoesNotTake) {
  // dfuse-pack: the "DfuSe" prefix, a target with one element, suffix
  // bcdDFU 0x011A for this radio's vendor and product.
  const std::string image = WriteScratchFile("image.bin", RawImage(3000));
  const std::string path = ScratchPath("dfuse.dfu");
  ASSERT_EQ(ExitStatus("dfuse-pack -b 0x08000000:" + Quoted(image) + " -D 0x0a12:0x0001 " + Quoted(path)), 0);
  ASSERT_TRUE(DfuSuffixAccepts(path));
  const fennic::SuffixCheck check = fennic::CheckDfuFile(Bytes(path));
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check.suffix.bcdDFU, fennic::kDfuSeVersion);
  EXPECT_EQ(start_(path.c_str(), 0), FENNIC_BAD_FORMAT);
}

}  // namespace
