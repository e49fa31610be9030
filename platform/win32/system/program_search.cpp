// Program look-up for names without a folder.
#include "program_search.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "winbase.h"

namespace suite::kernel {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string FindIn(const std::filesystem::path& folder, const std::string& wanted, const std::string& bare) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = Lower(entry.path().filename().string());
    if ((name == wanted || name == bare) && entry.is_regular_file(ec) && access(entry.path().c_str(), X_OK) == 0)
      return entry.path().string();
  }
  return "";
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) return "";
  const std::string wanted = Lower(name);
  std::string bare = wanted;
  if (bare.size() > 4 && (bare.ends_with(".exe") || bare.ends_with(".com"))) bare.resize(bare.size() - 4);
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  if (auto self = std::filesystem::read_symlink("/proc/self/exe", ec); !ec) folders.push_back(self.parent_path());
  char dir[4096];
  if (UINT n = GetSystemDirectoryA(dir, sizeof dir); n > 0 && n < sizeof dir) folders.emplace_back(dir);
  if (UINT n = GetWindowsDirectoryA(dir, sizeof dir); n > 0 && n < sizeof dir) folders.emplace_back(dir);
  for (const auto& folder : folders)
    if (auto found = FindIn(folder, wanted, bare); !found.empty()) return found;
  return "";
}

}  // namespace suite::kernel
