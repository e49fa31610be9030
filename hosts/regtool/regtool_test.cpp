// suite-reg run as people and scripts run it: what it prints, what it
// stores (read back through the registry functions) and its exit codes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "windows.h"

namespace {

struct Result {
  int exit;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs suite-reg with `args`; it shares this test's hive through
// $SUITE_HIVE unless the arguments name another.
Result RunTool(std::vector<std::string> args) {
  const std::string dir = std::getenv("SUITE_TEST_DIR");
  const std::string out = dir + "/out.txt", err = dir + "/err.txt";
  args.insert(args.begin(), SUITE_REG_PATH);
  const pid_t child = fork();
  if (child == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

std::vector<BYTE> ReadValue(HKEY root, const char* path, const char* name, DWORD* type = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key)) return {};
  BYTE data[512];
  DWORD size = sizeof data;
  const LONG rc = RegQueryValueExA(key, name, nullptr, type, data, &size);
  RegCloseKey(key);
  return rc ? std::vector<BYTE>{} : std::vector<BYTE>(data, data + size);
}

TEST(RegTool, AddQueryDeleteRoundTrips) {
  const char* install = "HKLM\\Software\\Tessary\\Install";
  struct Step {
    std::vector<std::string> args;
    int exit;
  } steps[] = {
      {{"add", install, "/v", "INSTALLDIR", "/t", "REG_SZ", "/d", "C:\\Tessary\\"}, 0},
      {{"add", install, "/v", "StartPort", "/t", "reg_dword", "/d", "0x10"}, 0},
      {{"ADD", install, "-v", "Count", "-t", "REG_DWORD", "-d", "4294967295"}, 0},
      {{"add", install, "/v", "LinkKey", "/t", "REG_BINARY", "/d", "00ff10AB", "/f"}, 0},
      {{"add", install, "/ve", "/d", "stack"}, 0},
      {{"add", install, "/v", "Paths", "/t", "REG_MULTI_SZ", "/d", "one\\0two"}, 0},
      {{"add", "HKEY_LOCAL_MACHINE\\Software\\Tessary\\Install\\Empty"}, 0},
  };
  for (const Step& s : steps) {
    const Result r = RunTool(s.args);
    EXPECT_EQ(r.exit, s.exit) << s.args.back() << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }

  // What the tool stored, as the suite's programs read it.
  DWORD type = 0;
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "Software\\Tessary\\Install", "INSTALLDIR", &type),
            (std::vector<BYTE>{'C', ':', '\\', 'T', 'e', 's', 's', 'a', 'r', 'y', '\\', 0}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "Software\\Tessary\\Install", "StartPort", &type),
            (std::vector<BYTE>{0x10, 0, 0, 0}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "Software\\Tessary\\Install", "LinkKey", &type),
            (std::vector<BYTE>{0x00, 0xFF, 0x10, 0xAB}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "Software\\Tessary\\Install", "Paths", &type),
            (std::vector<BYTE>{'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0}));

  // A value a program wrote: text stored without its NUL.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tessary\\Install", 0, KEY_SET_VALUE, &key), 0);
  ASSERT_EQ(RegSetValueExA(key, "KnownDevice", 0, REG_SZ, reinterpret_cast<const BYTE*>("00:11:22:AA:BB:CC"), 17), 0);
  RegCloseKey(key);

  Result r = RunTool({"query", "hklm\\Software\\Tessary\\Install"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out,
            "HKEY_LOCAL_MACHINE\\Software\\Tessary\\Install\n"
            "    INSTALLDIR    REG_SZ    C:\\Tessary\\\n"
            "    StartPort    REG_DWORD    0x00000010\n"
            "    Count    REG_DWORD    0xffffffff\n"
            "    LinkKey    REG_BINARY    00FF10AB\n"
            "    (Default)    REG_SZ    stack\n"
            "    Paths    REG_MULTI_SZ    one\\0two\n"
            "    KnownDevice    REG_SZ    00:11:22:AA:BB:CC\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Tessary\\Install\\Empty\n");

  r = RunTool({"query", "HKLM\\SOFTWARE\\TESSARY\\INSTALL", "/v", "startport"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\SOFTWARE\\TESSARY\\INSTALL\n    startport    REG_DWORD    0x00000010\n\n");

  r = RunTool({"query", "HKLM\\Software\\Tessary", "/s"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("HKEY_LOCAL_MACHINE\\Software\\Tessary\\Install\n    INSTALLDIR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HKEY_LOCAL_MACHINE\\Software\\Tessary\\Install\\Empty\n\n"), std::string::npos) << r.out;

  r = RunTool({"delete", install, "/v", "Count"});
  EXPECT_EQ(r.exit, 0) << r.err;
  r = RunTool({"query", install, "/v", "Count"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Count: not found"), std::string::npos) << r.err;

  r = RunTool({"delete", "HKLM\\Software\\Tessary"});  // with its subkeys
  EXPECT_EQ(r.exit, 0) << r.err;
  r = RunTool({"query", install});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("HKEY_LOCAL_MACHINE\\Software\\Tessary\\Install: not found"), std::string::npos) << r.err;
  r = RunTool({"delete", install});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
}

TEST(RegTool, RefusesWhatItCannotDoWithAClearError) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* err;  // part of the message on stderr
  } cases[] = {
      {{}, 2, "no command given"},
      {{"list", "HKLM"}, 2, "unknown command \"list\""},
      {{"query"}, 2, "no key given"},
      {{"query", "HKXX\\Software"}, 2, "does not start with HKLM, HKCU, HKCR or HKU"},
      {{"query", "HKLM\\Software\\\\Tessary"}, 2, "not a valid key path"},
      {{"add", "HKCU\\Software\\X", "/v", "N", "/t", "REG_DWORD", "/d", "12abc"}, 2, "REG_DWORD data must be"},
      {{"add", "HKCU\\Software\\X", "/v", "N", "/t", "REG_DWORD", "/d", "0x100000000"}, 2, "REG_DWORD data must be"},
      {{"add", "HKCU\\Software\\X", "/v", "N", "/t", "REG_DWORD", "/d", "-1"}, 2, "REG_DWORD data must be"},
      {{"add", "HKCU\\Software\\X", "/v", "N", "/t", "REG_DWORD"}, 2, "REG_DWORD needs /d"},
      {{"add", "HKCU\\Software\\X", "/v", "N", "/t", "REG_BINARY", "/d", "abc"}, 2, "pairs of hex digits"},
      {{"add", "HKCU\\Software\\X", "/v", "N", "/t", "REG_BINARY", "/d", "zz"}, 2, "pairs of hex digits"},
      {{"add", "HKCU\\Software\\X", "/v", "N", "/t", "REG_FOO", "/d", "1"}, 2, "unknown type \"REG_FOO\""},
      {{"add", "HKCU\\Software\\X", "/t", "REG_SZ"}, 2, "need /v NAME or /ve"},
      {{"query", "HKCU\\Software", "/d", "1"}, 2, "/t and /d belong to add"},
      {{"add", "HKCU\\Software", "/v"}, 2, "/v needs a value name"},
      {{"delete", "HKCU"}, 1, "root key"},
      {{"query", "HKCU\\Software\\Nobody"}, 1, "not found"},
      {{"delete", "HKCU\\Software", "/v", "Nobody"}, 1, "not found"},
  };
  for (const Case& c : cases) {
    const Result r = RunTool(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.exit, c.exit) << shown;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << ": " << r.err;
    EXPECT_EQ(r.out, "") << shown;
  }
  // Nothing was written by the refused adds.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST(RegTool, HelpAndAnotherHive) {
  Result r = RunTool({"--help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("usage: suite-reg"), std::string::npos);
  EXPECT_NE(r.out.find("REG_BINARY"), std::string::npos);

  const std::string other = std::string(std::getenv("SUITE_TEST_DIR")) + "/other/hive.db";
  r = RunTool({"--hive", other, "add", "HKCU\\Software\\Tessary\\Fennic", "/v", "FileName", "/d", "radio.dfu"});
  EXPECT_EQ(r.exit, 0) << r.err;
  r = RunTool({"query", "HKCU\\Software\\Tessary\\Fennic", "/v", "FileName", "--hive=" + other});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("    FileName    REG_SZ    radio.dfu\n"), std::string::npos) << r.out;
  // This test's own hive never saw it.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessary\\Fennic", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RunTool({"query", "HKCU\\Software\\Tessary\\Fennic"}).exit, 1);
}

}  // namespace
