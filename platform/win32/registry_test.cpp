// The registry against what Windows does: names, dispositions, value types
// and sizes, enumeration, deletion, access rights, stale handles, the hive
// file, and several threads and processes writing one hive at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shlwapi.h"
#include "windows.h"

namespace {

// A key handle that closes itself.
class Key {
 public:
  Key() = default;
  explicit Key(HKEY h) : h_(h) {}
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return h_; }
  HKEY* out() { return &h_; }
  operator HKEY() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS) {
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &h, disposition),
            ERROR_SUCCESS)
      << path;
  return h;
}

LONG Open(HKEY root, const char* path, Key& key, REGSAM access = KEY_ALL_ACCESS) {
  return RegOpenKeyExA(root, path, 0, access, key.out());
}

LONG Set(HKEY key, const char* name, DWORD type, const void* data, size_t size) {
  return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

LONG SetText(HKEY key, const char* name, const std::string& text) {
  return Set(key, name, REG_SZ, text.c_str(), text.size() + 1);
}

LONG SetDword(HKEY key, const char* name, DWORD value) { return Set(key, name, REG_DWORD, &value, sizeof value); }

// The value's type and bytes, read with a size query first.
struct Read {
  LONG rc;
  DWORD type;
  std::vector<BYTE> bytes;
};
Read Query(HKEY key, const char* name) {
  Read r{ERROR_SUCCESS, 0, {}};
  DWORD size = 0;
  r.rc = RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
  if (r.rc != ERROR_SUCCESS) return r;
  r.bytes.resize(size);
  r.rc = RegQueryValueExA(key, name, nullptr, &r.type, r.bytes.data(), &size);
  r.bytes.resize(size);
  return r;
}

std::vector<std::string> SubKeys(HKEY key) {
  std::vector<std::string> names;
  char name[300];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    const LONG rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc != ERROR_SUCCESS) break;
    EXPECT_EQ(size, std::strlen(name));
    names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  char name[300];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    const LONG rc = RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  return names;
}

std::vector<BYTE> Bytes(std::string_view text) { return std::vector<BYTE>(text.begin(), text.end()); }

TEST(RegistryNames, CompareWithoutCaseAndKeepTheCaseOfCreation) {
  Key created(Create(HKEY_LOCAL_MACHINE, "Software\\Tessary\\BTConfig\\Devices"));
  Key unicode(Create(HKEY_CURRENT_USER, "\xC3\x84rger \xC5\x81\xC3\xB3" "d\xC5\xBA"));  // "Ärger Łódź"
  struct Case {
    HKEY root;
    const char* path;
    LONG rc;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\tessary\\btconfig\\DEVICES", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "Software\\Tessary\\BTConfig\\Devices\\", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "software\\TESSARY", ERROR_SUCCESS},
      {HKEY_CURRENT_USER, "Software\\Tessary", ERROR_FILE_NOT_FOUND},  // another root
      {HKEY_LOCAL_MACHINE, "Software\\Tessary\\BTConfig\\Device", ERROR_FILE_NOT_FOUND},
      {HKEY_LOCAL_MACHINE, "\\Software\\Tessary", ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, "Software\\\\Tessary", ERROR_BAD_PATHNAME},
      {HKEY_CURRENT_USER, "\xC3\xA4RGER \xC5\x82\xC3\x93\x44\xC5\xB9", ERROR_SUCCESS},  // "äRGER łÓDŹ"
      {HKEY_CURRENT_USER, "\xC3\xA4rger", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    Key key;
    EXPECT_EQ(Open(c.root, c.path, key), c.rc) << c.path;
    EXPECT_EQ(key.get() != nullptr, c.rc == ERROR_SUCCESS) << c.path;
  }

  DWORD disposition = 0;
  Key again(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TESSARY", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  Key software;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "software", software), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(software), (std::vector<std::string>{"Classes", "Tessary"}));

  // Value names fold the same way and keep their first spelling.
  ASSERT_EQ(SetDword(created, "LinkKey", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(created, "LINKKEY", 2), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(created), std::vector<std::string>{"LinkKey"});
  const Read r = Query(created, "linkkey");
  ASSERT_EQ(r.rc, ERROR_SUCCESS);
  EXPECT_EQ(r.bytes, (std::vector<BYTE>{2, 0, 0, 0}));
}

TEST(RegistryKeys, CreateReportsNewOrExistingAndMakesTheWholePath) {
  DWORD disposition = 0;
  Key a(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  Key b(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  Key c(Create(HKEY_CURRENT_USER, "Software\\Tessary", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));  // made on the way
  Key d(Create(a, "0001", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  Key e(Create(a, "", &disposition));  // the key itself
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(SetDword(e, "Seen", 1), ERROR_SUCCESS);
  EXPECT_EQ(Query(b, "Seen").rc, ERROR_SUCCESS);

  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Volatile", 0, nullptr, 1, KEY_ALL_ACCESS, nullptr,
                            &missing, nullptr),
            ERROR_INVALID_PARAMETER);

  // The legacy calls: full access, and an empty subkey gives back the handle.
  HKEY legacy = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Tessary\\Install", &legacy), ERROR_SUCCESS);
  EXPECT_EQ(SetText(legacy, "INSTALLDIR", "C:\\Tessary\\"), ERROR_SUCCESS);
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyA(legacy, "", &same), ERROR_SUCCESS);
  EXPECT_EQ(same, legacy);
  EXPECT_EQ(RegCloseKey(legacy), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessary\\Install", &legacy), ERROR_SUCCESS);
  EXPECT_EQ(Query(legacy, "INSTALLDIR").bytes, Bytes(std::string_view("C:\\Tessary\\", 12)));
  EXPECT_EQ(RegCloseKey(legacy), ERROR_SUCCESS);
}

TEST(RegistryValues, KeepTypeAndBytesAsWritten) {
  Key key(Create(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Class\\Net\\0003"));
  const BYTE address[17] = {'0', '0', ':', '1', '1', ':', '2', '2', ':', '3', '3', ':', '4', '4', ':', '5', '5'};
  const BYTE withZeros[17] = {0, 1, 0, 2, 0xFF, 0, 0, 0x80, 9, 0, 0, 0, 0x7F, 0, 0xFE, 0, 1};
  const char multi[] = "one\0two\0";
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"DriverDesc", REG_SZ, Bytes(std::string_view("Bluetooth LAN Access Server Driver", 35))},
      {"KnownDevice", REG_SZ, std::vector<BYTE>(address, address + 17)},  // no NUL
      {"LinkKey", REG_BINARY, std::vector<BYTE>(withZeros, withZeros + 17)},
      {"Empty", REG_BINARY, {}},
      {"UUID", REG_DWORD, {0x01, 0x11, 0x00, 0x00}},
      {"Paths", REG_MULTI_SZ, Bytes(std::string_view(multi, sizeof multi))},
      {"", REG_SZ, Bytes(std::string_view("default", 8))},
      {"Odd", 0x12345u, {1, 2, 3}},
  };
  for (const Case& c : cases)
    ASSERT_EQ(Set(key, c.name, c.type, c.bytes.data(), c.bytes.size()), ERROR_SUCCESS) << c.name;
  for (const Case& c : cases) {
    const Read r = Query(key, c.name);
    EXPECT_EQ(r.rc, ERROR_SUCCESS) << c.name;
    EXPECT_EQ(r.type, c.type) << c.name;
    EXPECT_EQ(r.bytes, c.bytes) << c.name;
  }
  EXPECT_EQ(Query(key, nullptr).bytes, Bytes(std::string_view("default", 8)));  // null names the default value
  EXPECT_EQ(Query(key, "Missing").rc, ERROR_FILE_NOT_FOUND);

  // A changed value takes the new type and bytes and keeps its place.
  ASSERT_EQ(SetDword(key, "KnownDevice", 7), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "KnownDevice").type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"DriverDesc", "KnownDevice", "LinkKey", "Empty", "UUID",
                                                       "Paths", "", "Odd"}));
  EXPECT_EQ(RegSetValueExA(key, "Null", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegSetValueExA(key, "Nothing", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "Nothing").bytes.size(), 0u);
}

TEST(RegistryValues, QueryReportsSizesAndTooSmallBuffers) {
  Key key(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Fennic"));
  ASSERT_EQ(SetText(key, "FileName", "radio.dfu"), ERROR_SUCCESS);  // 10 bytes with the NUL
  ASSERT_EQ(Set(key, "KnownDevice", REG_SZ, "00:11:22:33:44:55", 17), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "DontShowAgain", 1), ERROR_SUCCESS);

  struct Case {
    const char* name;
    bool buffer;     // pass a buffer at all
    DWORD size;      // the size passed in
    LONG rc;
    DWORD sizeOut;
    const char* text;  // what the buffer holds after, or null
  } cases[] = {
      {"FileName", false, 0, ERROR_SUCCESS, 10, nullptr},
      {"FileName", true, 10, ERROR_SUCCESS, 10, "radio.dfu"},
      {"FileName", true, 9, ERROR_MORE_DATA, 10, nullptr},
      {"FileName", true, 0, ERROR_MORE_DATA, 10, nullptr},
      {"FileName", true, 128, ERROR_SUCCESS, 10, "radio.dfu"},
      // Stored without a NUL: terminated when the buffer has room for it.
      {"KnownDevice", true, 18, ERROR_SUCCESS, 17, "00:11:22:33:44:55"},
      {"KnownDevice", true, 16, ERROR_MORE_DATA, 17, nullptr},
      {"DontShowAgain", true, 4, ERROR_SUCCESS, 4, nullptr},
      {"DontShowAgain", true, 3, ERROR_MORE_DATA, 4, nullptr},
      {"Missing", true, 64, ERROR_FILE_NOT_FOUND, 64, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[200];
    std::memset(buffer, 'X', sizeof buffer);
    DWORD size = c.size;
    DWORD type = 99;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, c.buffer ? reinterpret_cast<BYTE*>(buffer) : nullptr,
                               &size),
              c.rc)
        << c.name << " " << c.size;
    EXPECT_EQ(size, c.sizeOut) << c.name << " " << c.size;
    if (c.text) {
      EXPECT_STREQ(buffer, c.text) << c.name;
    }
    if (c.rc == ERROR_MORE_DATA) {
      EXPECT_EQ(buffer[0], 'X') << "nothing is copied";
    }
  }

  // An exact fit for text stored without its NUL leaves the next byte alone.
  char exact[20];
  std::memset(exact, 'X', sizeof exact);
  DWORD size = 17;
  ASSERT_EQ(RegQueryValueExA(key, "KnownDevice", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(exact[17], 'X');

  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "DontShowAgain", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  BYTE data[4];
  EXPECT_EQ(RegQueryValueExA(key, "DontShowAgain", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(RegistryEnumeration, SubkeysByNameValuesInOrderOfCreation) {
  Key devices(Create(HKEY_LOCAL_MACHINE, "Software\\Tessary\\BTConfig\\Devices"));
  for (const char* name : {"beta", "Alpha", "gamma", "_under", "00:0a:95:9d:68:16"}) Key(Create(devices, name));
  EXPECT_EQ(SubKeys(devices), (std::vector<std::string>{"00:0a:95:9d:68:16", "Alpha", "beta", "gamma", "_under"}));
  for (const char* name : {"Name", "DevClass", "Features", "LinkKey"}) ASSERT_EQ(SetDword(devices, name, 0), 0);
  EXPECT_EQ(ValueNames(devices), (std::vector<std::string>{"Name", "DevClass", "Features", "LinkKey"}));
  ASSERT_EQ(RegDeleteValueA(devices, "DevClass"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(devices, "DevClass", 0), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(devices), (std::vector<std::string>{"Name", "Features", "LinkKey", "DevClass"}));

  // A name buffer must hold the name and its NUL.
  char name[32];
  DWORD size = 5;  // "Alpha" needs 6
  EXPECT_EQ(RegEnumKeyExA(devices, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = 6;
  FILETIME written{};
  EXPECT_EQ(RegEnumKeyExA(devices, 1, name, &size, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(size, 5u);
  EXPECT_NE(written.dwHighDateTime, 0u);
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(devices, 5, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(devices, 4, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  Key empty(Create(devices, "Alpha"));
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(empty, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryEnumeration, ValueWhoseDataDoesNotFitStillNamesItself) {
  // The audio helper's search: enumerate with a fixed buffer, skip what does
  // not fit, go on to the next index.
  Key mapper(Create(HKEY_CURRENT_USER, "Software\\Microsoft\\Multimedia\\Sound Mapper"));
  ASSERT_EQ(SetText(mapper, "Playback", std::string(40, 'p')), ERROR_SUCCESS);
  ASSERT_EQ(SetText(mapper, "Record", "Bluetooth Audio"), ERROR_SUCCESS);
  ASSERT_EQ(Set(mapper, "UserRecord", REG_SZ, "Bluetooth Audio", 15), ERROR_SUCCESS);

  std::vector<std::string> read;
  for (DWORD i = 0;; ++i) {
    char name[257];
    DWORD nameSize = sizeof name;
    BYTE data[32];
    std::memset(data, 'X', sizeof data);
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    const LONG rc = RegEnumValueA(mapper, i, name, &nameSize, nullptr, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {
      EXPECT_STREQ(name, "Playback");
      EXPECT_EQ(nameSize, 8u);
      EXPECT_EQ(dataSize, 41u);
      EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
      continue;
    }
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(nameSize, std::strlen(name));
    read.push_back(std::string(name) + "=" + reinterpret_cast<char*>(data));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"Record=Bluetooth Audio", "UserRecord=Bluetooth Audio"}));

  char name[4];
  DWORD nameSize = sizeof name;  // "Record" does not fit
  EXPECT_EQ(RegEnumValueA(mapper, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST(RegistryKeys, QueryInfoCountsAndLongestLengths) {
  Key key(Create(HKEY_CURRENT_USER, "Software\\Tessary\\BTConfig\\Applications"));
  Key(Create(key, "Serial Port"));
  Key(Create(key, "FTP"));
  ASSERT_EQ(SetText(key, "Name", "Bluetooth Serial Port"), ERROR_SUCCESS);  // 22 bytes
  ASSERT_EQ(SetDword(key, "SecurityId", 3), ERROR_SUCCESS);
  DWORD subKeys = 0, maxSubKey = 0, maxClass = 9, values = 0, maxValueName = 0, maxValue = 0;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, &maxClass, &values, &maxValueName,
                             &maxValue, nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSubKey, 11u);
  EXPECT_EQ(maxClass, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxValueName, 10u);
  EXPECT_EQ(maxValue, 22u);
  EXPECT_NE(written.dwHighDateTime, 0u);
}

TEST(RegistryDelete, KeysWithSubkeysNeedTheTreeDelete) {
  Key connections(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections"));
  Key(Create(connections, "Phone Serial\\Details"));
  Key leaf(Create(connections, "Headset"));
  ASSERT_EQ(SetDword(leaf, "UUID", 0x1108), ERROR_SUCCESS);

  struct Case {
    HKEY key;
    const char* subKey;
    LONG rc;
  } cases[] = {
      {connections, "Phone Serial", ERROR_ACCESS_DENIED},  // has a subkey
      {connections, "Nothing", ERROR_FILE_NOT_FOUND},
      {connections, "\\Headset", ERROR_BAD_PATHNAME},
      {connections, nullptr, ERROR_INVALID_PARAMETER},
      {HKEY_CURRENT_USER, "", ERROR_ACCESS_DENIED},  // a root
      {connections, "HEADSET", ERROR_SUCCESS},
      {connections, "Phone Serial\\Details", ERROR_SUCCESS},
      {connections, "Phone Serial", ERROR_SUCCESS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RegDeleteKeyA(c.key, c.subKey), c.rc) << (c.subKey ? c.subKey : "(null)");
  EXPECT_TRUE(SubKeys(connections).empty());

  // The values went with the key: made again, it is new and empty.
  DWORD disposition = 0;
  Key again(Create(connections, "Headset", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_TRUE(ValueNames(again).empty());

  EXPECT_EQ(RegDeleteValueA(again, "UUID"), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryDelete, TreeDeletesEverythingBelow) {
  Key root(Create(HKEY_LOCAL_MACHINE, "Software\\Tessary\\BTConfig"));
  for (const char* path : {"Devices\\00:11:22:33:44:55\\Serial", "Devices\\00:11:22:33:44:55\\OPP",
                           "Devices\\66:77:88:99:aa:bb", "Applications"})
    Key(Create(root, path));
  Key device(Create(root, "Devices\\00:11:22:33:44:55"));
  ASSERT_EQ(SetDword(device, "LinkKey", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(root, "Version", 1), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteTreeA(root, "devices\\00:11:22:33:44:55"), ERROR_SUCCESS);
  Key devices;
  ASSERT_EQ(Open(root, "Devices", devices), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(devices), std::vector<std::string>{"66:77:88:99:aa:bb"});
  EXPECT_EQ(RegDeleteTreeA(root, "Devices\\00:11:22:33:44:55"), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tessary\\BTConfig\\Devices"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(root), std::vector<std::string>{"Applications"});

  // A null subkey empties the key and keeps it.
  EXPECT_EQ(RegDeleteTreeA(root, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(root).empty());
  EXPECT_TRUE(ValueNames(root).empty());
  EXPECT_EQ(SetDword(root, "Version", 2), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  Key still;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Tessary\\BTConfig", still), ERROR_SUCCESS);
}

TEST(RegistryHandles, HandleToADeletedKeyReportsItAndNeverNamesAnother) {
  Key held(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections\\Modem\\Settings"));
  ASSERT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tessary\\Connections\\Modem"), ERROR_SUCCESS);
  // The same path made again is another key.
  Key(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections\\Modem\\Settings"));

  char name[16];
  DWORD size = sizeof name;
  EXPECT_EQ(SetDword(held, "UUID", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(Query(held, "UUID").rc, ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyExA(held, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExA(held, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(held.get()), ERROR_SUCCESS);
  *held.out() = nullptr;

  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x10000000 + 4000)), ERROR_INVALID_HANDLE);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(SetDword(reinterpret_cast<HKEY>(event), "x", 1), ERROR_INVALID_HANDLE);
  CloseHandle(event);
  HKEY once = Create(HKEY_CURRENT_USER, "Software");
  EXPECT_EQ(RegCloseKey(once), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(once), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST(RegistryHandles, AClosedHandleNamesNothingEvenWhenItsSlotIsTakenAgain) {
  HKEY closed = Create(HKEY_CURRENT_USER, "Software\\Tessary\\Install");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  Key other(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections"));
  EXPECT_NE(other.get(), closed);
  EXPECT_EQ(SetDword(closed, "Stray", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Query(other, "Stray").rc, ERROR_FILE_NOT_FOUND) << "the write went nowhere";
}

TEST(RegistryHandles, AccessIsWhatTheHandleWasOpenedFor) {
  Key(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Fennic\\Existing"));
  Key full(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Fennic"));
  ASSERT_EQ(SetDword(full, "DontShowAgain", 0), ERROR_SUCCESS);
  struct Case {
    REGSAM access;
    LONG query, set, create, createExisting, enumerate;
  } cases[] = {
      {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
      {KEY_SET_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS | KEY_WOW64_32KEY, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {MAXIMUM_ALLOWED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Tessary\\Fennic", key, c.access), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "DontShowAgain", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              c.query)
        << c.access;
    EXPECT_EQ(SetDword(key, "DontShowAgain", 1), c.set) << c.access;
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, ("New" + std::to_string(c.access)).c_str(), 0, nullptr, 0, KEY_READ, nullptr,
                              &sub, nullptr),
              c.create)
        << c.access;
    if (sub) RegCloseKey(sub);
    sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), c.createExisting)
        << c.access;
    if (sub) RegCloseKey(sub);
    char name[32];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), c.enumerate) << c.access;
  }
}

TEST(RegistryKeys, ClassesRootIsTheMachinesSoftwareClasses) {
  Key root;
  EXPECT_EQ(Open(HKEY_CLASSES_ROOT, "", root), ERROR_SUCCESS);  // there in a new hive
  EXPECT_TRUE(SubKeys(root).empty());
  Key clsid(Create(HKEY_CLASSES_ROOT, "CLSID\\{6F2C1A3E-0000-1000-8000-00805F9B34FB}"));
  ASSERT_EQ(SetText(clsid, "", "Task panel"), ERROR_SUCCESS);
  Key machine;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{6F2C1A3E-0000-1000-8000-00805F9B34FB}", machine),
            ERROR_SUCCESS);
  EXPECT_EQ(Query(machine, "").bytes, Bytes(std::string_view("Task panel", 11)));
  EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});
}

// The hive file as a fresh process finds it from its environment.
TEST(RegistryHive, FileComesFromTheEnvironmentAndIsTheOwnersAlone) {
  const std::filesystem::path scratch = std::getenv("SUITE_TEST_DIR");
  struct Case {
    std::string hive, xdg, home;  // empty: unset
    std::filesystem::path expected;
  } cases[] = {
      {"", scratch / "xdg", "", scratch / "xdg/bluetooth-suite/registry.db"},
      {"", "", scratch / "home", scratch / "home/.local/share/bluetooth-suite/registry.db"},
      {scratch / "named/here.db", scratch / "unused", "", scratch / "named/here.db"},
  };
  for (const Case& c : cases) {
    const pid_t child = fork();
    if (child == 0) {
      auto put = [](const char* name, const std::string& value) {
        value.empty() ? unsetenv(name) : setenv(name, value.c_str(), 1);
      };
      put("SUITE_HIVE", c.hive);
      put("XDG_DATA_HOME", c.xdg);
      put("HOME", c.home);
      HKEY key = nullptr;
      _exit(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS
                ? 0
                : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0) << c.expected;
    struct stat info {};
    ASSERT_EQ(stat(c.expected.c_str(), &info), 0) << c.expected;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.expected;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "unused"));
}

DWORD WINAPI WriteMany(LPVOID parameter) {
  const int thread = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Threads", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  DWORD failures = 0;
  for (DWORD i = 0; i < 200; ++i) {
    const std::string name = "t" + std::to_string(thread) + "." + std::to_string(i);
    const DWORD value = thread * 1000 + i;
    failures += RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != 0;
  }
  RegCloseKey(key);
  return failures;
}

TEST(RegistryConcurrency, ThreadsOfOneProcessLoseNothing) {
  HANDLE threads[4];
  for (int t = 0; t < 4; ++t)
    threads[t] = CreateThread(nullptr, 0, WriteMany, reinterpret_cast<LPVOID>(intptr_t{t}), 0, nullptr);
  ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE t : threads) {
    DWORD code = 99;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(t);
  }
  Key key;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Threads", key), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key).size(), 800u);
}

// A child process that waits at a gate (a pipe), then runs `body`; its exit code is
// the body's result.
template <typename Body>
pid_t Child(const int (&gate)[2], Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    close(gate[1]);  // the gate opens when the parent closes its end
    char go;
    if (read(gate[0], &go, 1) < 0) _exit(90);
    const int rc = body();
    _exit(rc);
  }
  return pid;
}

int ExitCodeOf(pid_t pid) {
  int status = -1;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr int kValuesPerProcess = 3000;
constexpr int kSharedKeys = 100;

// Writes its own values into a shared key and races the other process to
// create the same subkeys, recording how many it found new.
int Racer(char tag) {
  HKEY race = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &race,
                      nullptr))
    return 10;
  DWORD created = 0;
  for (int i = 0; i < kValuesPerProcess; ++i) {
    const std::string name = std::string(1, tag) + std::to_string(i);
    const std::string data = name + " from " + tag;
    if (RegSetValueExA(race, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1)))
      return 11;
    if (i < kSharedKeys) {
      HKEY shared = nullptr;
      DWORD disposition = 0;
      const std::string path = "Shared\\k" + std::to_string(i);
      if (RegCreateKeyExA(race, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared, &disposition))
        return 12;
      created += disposition == REG_CREATED_NEW_KEY;
      RegCloseKey(shared);
    }
  }
  const std::string counter = std::string("created.") + tag;
  if (RegSetValueExA(race, counter.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&created), 4)) return 13;
  RegCloseKey(race);
  return 0;
}

TEST(RegistryConcurrency, TwoProcessesWritingAtOnceLoseNothing) {
  // The parent keeps the hive open meanwhile: three connections at once.
  Key race(Create(HKEY_LOCAL_MACHINE, "Software\\Race"));
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t a = Child(gate, [] { return Racer('a'); });
  const pid_t b = Child(gate, [] { return Racer('b'); });
  close(gate[0]);
  close(gate[1]);  // both start now
  EXPECT_EQ(ExitCodeOf(a), 0);
  EXPECT_EQ(ExitCodeOf(b), 0);

  DWORD values = 0, subKeys = 0;
  ASSERT_EQ(RegQueryInfoKeyA(race, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, static_cast<DWORD>(2 * kValuesPerProcess + 2));
  for (char tag : {'a', 'b'}) {
    for (int i = 0; i < kValuesPerProcess; ++i) {
      const std::string name = std::string(1, tag) + std::to_string(i);
      const std::string data = name + " from " + tag;
      ASSERT_EQ(Query(race, name.c_str()).bytes, Bytes(std::string_view(data.c_str(), data.size() + 1)));
    }
  }
  Key shared;
  ASSERT_EQ(Open(race, "Shared", shared), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(shared).size(), static_cast<size_t>(kSharedKeys));
  // Each shared key was new to exactly one of the two.
  const Read createdA = Query(race, "created.a"), createdB = Query(race, "created.b");
  ASSERT_EQ(createdA.bytes.size(), 4u);
  ASSERT_EQ(createdB.bytes.size(), 4u);
  DWORD na, nb;
  std::memcpy(&na, createdA.bytes.data(), 4);
  std::memcpy(&nb, createdB.bytes.data(), 4);
  EXPECT_EQ(na + nb, static_cast<DWORD>(kSharedKeys));
}

TEST(RegistryConcurrency, ProgramsStartingAtOnceShareANewHive) {
  // Nobody has made the hive yet; each process may be the one that does.
  const std::string hive = std::string(std::getenv("SUITE_TEST_DIR")) + "/fresh/registry.db";
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  constexpr int kPrograms = 8;
  for (int i = 0; i < kPrograms; ++i) {
    children.push_back(Child(gate, [&hive, i] {
      setenv("SUITE_HIVE", hive.c_str(), 1);
      HKEY key = nullptr;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessary\\Fennic", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr))
        return 1;
      const DWORD value = i;
      return static_cast<int>(RegSetValueExA(key, ("Start" + std::to_string(i)).c_str(), 0, REG_DWORD,
                                             reinterpret_cast<const BYTE*>(&value), 4));
    }));
  }
  close(gate[0]);
  close(gate[1]);
  for (const pid_t child : children) EXPECT_EQ(ExitCodeOf(child), 0);

  const pid_t reader = fork();
  if (reader == 0) {
    setenv("SUITE_HIVE", hive.c_str(), 1);
    HKEY key = nullptr;
    DWORD values = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessary\\Fennic", 0, KEY_READ, &key) ||
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr))
      _exit(99);
    _exit(static_cast<int>(values));
  }
  EXPECT_EQ(ExitCodeOf(reader), kPrograms);
}

TEST(RegistryConcurrency, OpenHandlesFollowChangesFromAnotherProcess) {
  Key held(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections\\Held"));
  Key doomed(Create(HKEY_CURRENT_USER, "Software\\Tessary\\Connections\\Doomed"));
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t other = Child(gate, [] {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessary\\Connections\\Held", 0, KEY_WRITE, &key)) return 1;
    const DWORD uuid = 0x1105;
    if (RegSetValueExA(key, "UUID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&uuid), 4)) return 2;
    if (RegCreateKeyA(key, "Added", &key)) return 3;
    return static_cast<int>(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tessary\\Connections\\Doomed"));
  });
  close(gate[0]);
  close(gate[1]);
  ASSERT_EQ(ExitCodeOf(other), 0);

  EXPECT_EQ(Query(held, "UUID").bytes, (std::vector<BYTE>{0x05, 0x11, 0, 0}));
  EXPECT_EQ(SubKeys(held), std::vector<std::string>{"Added"});
  EXPECT_EQ(SetDword(doomed, "UUID", 1), ERROR_KEY_DELETED);
}

// An enumeration walks on from where it stands; whatever changes between
// two of its steps, here or in another process, the next step sees.
std::string ValueAt(HKEY key, DWORD index, std::string* data = nullptr) {
  char name[64];
  char bytes[64] = {};
  DWORD size = sizeof name, dataSize = sizeof bytes - 1;
  const LONG rc = RegEnumValueA(key, index, name, &size, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes), &dataSize);
  if (data) *data = bytes;
  return rc == ERROR_SUCCESS ? name : rc == ERROR_NO_MORE_ITEMS ? "(no more)" : "(error)";
}

std::string SubKeyAt(HKEY key, DWORD index) {
  char name[64];
  DWORD size = sizeof name;
  const LONG rc = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
  return rc == ERROR_SUCCESS ? name : rc == ERROR_NO_MORE_ITEMS ? "(no more)" : "(error)";
}

// Runs `body` in another process and waits for it.
template <typename Body>
int InAnotherProcess(Body body) {
  int gate[2];
  if (pipe(gate) != 0) return -1;
  const pid_t pid = Child(gate, body);
  close(gate[0]);
  close(gate[1]);
  return ExitCodeOf(pid);
}

TEST(RegistryEnumeration, AWalkInProgressSeesEveryChangeBetweenItsSteps) {
  const char* path = "Software\\Tessary\\BTConfig\\Applications";
  Key walker(Create(HKEY_CURRENT_USER, path));
  Key writer(Create(HKEY_CURRENT_USER, path));  // a second handle to the same key
  for (const char* name : {"A", "B", "C"}) ASSERT_EQ(SetText(writer, name, "1"), ERROR_SUCCESS);
  EXPECT_EQ(ValueAt(walker, 0), "A");
  EXPECT_EQ(ValueAt(walker, 1), "B");

  ASSERT_EQ(RegDeleteValueA(writer, "A"), ERROR_SUCCESS);
  EXPECT_EQ(ValueAt(walker, 1), "C");
  ASSERT_EQ(SetText(writer, "D", "1"), ERROR_SUCCESS);
  EXPECT_EQ(ValueAt(walker, 2), "D");
  ASSERT_EQ(SetText(writer, "B", "2"), ERROR_SUCCESS);  // new data, same place
  std::string data;
  EXPECT_EQ(ValueAt(walker, 0, &data), "B");
  EXPECT_EQ(data, "2");
  EXPECT_EQ(ValueAt(walker, 3), "(no more)");

  ASSERT_EQ(InAnotherProcess([path] {
              HKEY key = nullptr;
              if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_WRITE, &key)) return 1;
              return static_cast<int>(RegDeleteValueA(key, "B") | SetText(key, "E", "1"));
            }),
            0);
  EXPECT_EQ(ValueAt(walker, 0), "C");
  EXPECT_EQ(ValueAt(walker, 2), "E");

  // Subkeys, in name order.
  for (const char* name : {"k1", "k3"}) Key(Create(writer, name));
  EXPECT_EQ(SubKeyAt(walker, 0), "k1");
  Key(Create(writer, "k2"));
  EXPECT_EQ(SubKeyAt(walker, 1), "k2");
  ASSERT_EQ(RegDeleteTreeA(writer, "k1"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyAt(walker, 0), "k2");
  ASSERT_EQ(InAnotherProcess([path] {
              HKEY key = nullptr;
              if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_WRITE, &key)) return 1;
              return static_cast<int>(RegCreateKeyA(key, "k0", &key));
            }),
            0);
  EXPECT_EQ(SubKeyAt(walker, 0), "k0");
  EXPECT_EQ(SubKeyAt(walker, 3), "(no more)");
}

}  // namespace
