// Registry helpers of the installer stand-ins: an owned key, text and
// number values, and claims (keys created only if new) that stay unique
// across processes sharing the hive.
#pragma once

#include <string>

#include <windows.h>

namespace installer_emu {

inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
inline constexpr const char* kControlClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class";
inline constexpr const char* kLegacyClassKey = "System\\CurrentControlSet\\Services\\Class";
inline constexpr const char* kComClaimsKey = "SYSTEM\\CurrentControlSet\\Control\\COM Name Arbiter\\Claims";

class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }
  HKEY* out() { return &key_; }
  explicit operator bool() const { return key_ != nullptr; }

  // HKEY_LOCAL_MACHINE\path, opened or created.
  bool Open(const std::string& path);
  bool Create(const std::string& path, bool* created = nullptr);

 private:
  HKEY key_ = nullptr;
};

void SetText(HKEY key, const char* name, const std::string& text);
void SetNumber(HKEY key, const char* name, DWORD number);
std::string GetText(HKEY key, const char* name);
// HKEY_LOCAL_MACHINE\path and everything below it.
void DeleteTree(const std::string& path);

// Creates HKEY_LOCAL_MACHINE\path\<NNNN> for the lowest NNNN (4 digits)
// no one holds; -1 when all are taken.
int ClaimInstance(const std::string& path);
std::string InstanceName(int n);

}  // namespace installer_emu
