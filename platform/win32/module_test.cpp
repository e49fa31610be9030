// Modules: the Windows name mapping, reference counts, in-process
// stand-ins, file names and the system folder.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "suite/modules.h"
#include "windows.h"

namespace {

using AnswerFn = int (*)();
using AddressFn = const void* (*)();

TEST(Modules, WindowsNamesMapToSharedObjectsWithoutRegardToCase) {
  for (const char* name : {"ModuleTest.dll", "MODULETEST.DLL", "moduletest", "C:\\Windows\\System32\\ModuleTest.Dll",
                           "libModuleTest.so"}) {
    HMODULE m = LoadLibraryA(name);
    ASSERT_NE(m, nullptr) << name;
    auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(m, "ModuleTestAnswer"));
    ASSERT_NE(answer, nullptr) << name;
    EXPECT_GT(answer(), 41);
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_EQ(LoadLibraryA("NoSuchModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, ReferenceCountsKeepTheModuleUntilTheLastFree) {
  HMODULE a = LoadLibraryA("ModuleTest.dll");
  HMODULE b = LoadLibraryA("moduletest.DLL");
  ASSERT_EQ(a, b);
  auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(a, "ModuleTestAnswer"));
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(answer(), 43);
  EXPECT_EQ(GetModuleHandleA("ModuleTest.dll"), a);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleA("ModuleTest.dll"), a) << "one reference left";
  EXPECT_EQ(answer(), 44) << "still loaded";
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(GetModuleHandleA("ModuleTest.dll"), nullptr);
  HMODULE c = LoadLibraryA("ModuleTest.dll");
  EXPECT_EQ(reinterpret_cast<AnswerFn>(GetProcAddress(c, "ModuleTestAnswer"))(), 42) << "loaded afresh";
  EXPECT_EQ(GetProcAddress(c, "NotThere"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  FreeLibrary(c);
  EXPECT_FALSE(FreeLibrary(c));
}

int StandIn() { return 7; }

TEST(Modules, InProcessStandInsAnswerByName) {
  {
    suite::modules::InProcessModule module("Standin.dll", {{"InstallHook", reinterpret_cast<void*>(&StandIn)}});
    HMODULE m = LoadLibraryA("STANDIN.DLL");
    ASSERT_NE(m, nullptr);
    auto fn = reinterpret_cast<int (*)()>(GetProcAddress(m, "InstallHook"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 7);
    EXPECT_EQ(GetProcAddress(m, "AllMessageProc"), nullptr);
    FreeLibrary(m);
  }
  // No module file has that name.
  EXPECT_EQ(LoadLibraryA("Standin.dll"), nullptr) << "gone with the stand-in";
}

TEST(Modules, SearchPathComesFirst) {
  const std::string dir = std::string(std::getenv("SUITE_TEST_DIR")) + "/mods";
  std::filesystem::create_directories(dir);
  const std::string source = suite::modules::Locate("ModuleTest.dll");
  ASSERT_FALSE(source.empty());
  std::filesystem::copy_file(source, dir + "/libmoduletest.so");
  setenv("SUITE_MODULE_PATH", ("/nonexistent:" + dir).c_str(), 1);
  EXPECT_EQ(suite::modules::Locate("ModuleTest.dll"), dir + "/libmoduletest.so");
  HMODULE m = LoadLibraryA("ModuleTest.dll");
  char path[MAX_PATH];
  ASSERT_EQ(GetModuleFileNameA(m, path, sizeof path), (dir + "/libmoduletest.so").size());
  EXPECT_EQ(std::string(path), dir + "/libmoduletest.so");
  char small[8];
  EXPECT_EQ(GetModuleFileNameA(m, small, sizeof small), 8u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::strlen(small), 7u);
  auto address = reinterpret_cast<AddressFn>(GetProcAddress(m, "ModuleTestDataAddress"));
  EXPECT_EQ(suite::modules::FromAddress(address()), m);
  EXPECT_EQ(suite::modules::FromAddress(&path), GetModuleHandleA(nullptr)) << "the program's own";
  FreeLibrary(m);
}

TEST(Modules, SystemDirectoryIsTheModuleFolder) {
  char dir[MAX_PATH];
  const UINT n = GetSystemDirectoryA(dir, sizeof dir);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(dir), suite::modules::ModuleFolder());
  EXPECT_TRUE(std::filesystem::exists(std::string(dir) + "/libmoduletest.so"));
  EXPECT_EQ(GetSystemDirectoryA(dir, 2), n + 1) << "too small: the size needed";
}

TEST(Modules, BadNamesFailWithTheErrorsWindowsGives) {
  struct Case {
    const char* name;
    DWORD error;
  };
  for (const Case c : {Case{nullptr, ERROR_INVALID_PARAMETER}, Case{"", ERROR_MOD_NOT_FOUND},
                       Case{".dll", ERROR_MOD_NOT_FOUND}, Case{"C:\\Windows\\", ERROR_MOD_NOT_FOUND},
                       Case{"NoSuchModule.dll", ERROR_MOD_NOT_FOUND}}) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(LoadLibraryA(c.name), nullptr) << (c.name ? c.name : "(null)");
    EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "(null)");
  }
}

TEST(Modules, ARelativeFolderInTheNameNeverReachesOutsideTheModulePath) {
  // A module planted below the current directory, under folder names a
  // caller might pass: only an absolute path may load it.
  const std::string scratch = std::getenv("SUITE_TEST_DIR");
  const std::string source = suite::modules::Locate("ModuleTest.dll");
  ASSERT_FALSE(source.empty());
  for (const char* folder : {"plugins", "C:\\Sys"}) {
    std::filesystem::create_directories(scratch + "/" + folder);
    std::filesystem::copy_file(source, scratch + "/" + folder + "/libplanted.so");
  }
  ASSERT_EQ(chdir(scratch.c_str()), 0);
  for (const char* name : {"plugins\\Planted.dll", "plugins/Planted.dll", "./plugins/Planted.dll", "C:\\Sys\\Planted.dll"}) {
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << name;
  }
  HMODULE m = LoadLibraryA((scratch + "/plugins/Planted.dll").c_str());
  EXPECT_NE(m, nullptr) << "an absolute path names its folder";
  FreeLibrary(m);
}

int OtherStandIn() { return 8; }

TEST(Modules, AFreedHandleNeverFreesAnotherModule) {
  HMODULE first = LoadLibraryA("ModuleTest.dll");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(FreeLibrary(first));
  suite::modules::InProcessModule other("Other.dll", {{"Answer", reinterpret_cast<void*>(&OtherStandIn)}});
  HMODULE second = LoadLibraryA("Other.dll");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(FreeLibrary(first)) << "its count is already zero";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(first, "ModuleTestAnswer"), nullptr);
  EXPECT_EQ(GetModuleHandleA("Other.dll"), second) << "still loaded";
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_FALSE(FreeLibrary(second));
  HMODULE again = LoadLibraryA("ModuleTest.dll");
  EXPECT_EQ(again, first) << "a module loaded again keeps its handle";
  EXPECT_NE(GetProcAddress(again, "ModuleTestAnswer"), nullptr);
  FreeLibrary(again);
}

}  // namespace
