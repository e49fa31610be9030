// The resource library through a scope: one load for nested scopes, a
// library that is missing, both icon tables by version code, and every
// dialog template with the controls the dialogs address.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "IconSource.h"
#include "OmbletIds.h"
#include "afxwin.h"
#include "suite/desktop.h"
#include "suite/resources.h"

using namespace btstore;

TEST(ResourceScope, NestedScopesLoadOnceAndFreeAtTheOutermost) {
  const HINSTANCE own = AfxGetResourceHandle();
  EXPECT_EQ(CResourceScope::UseCount(), 0);
  HINSTANCE instance = nullptr;
  {
    CResourceScope outer;
    ASSERT_TRUE(outer.IsLoaded());
    instance = outer.Instance();
    EXPECT_EQ(AfxGetResourceHandle(), instance);
    {
      CResourceScope inner;
      EXPECT_EQ(inner.Instance(), instance);
      EXPECT_EQ(CResourceScope::UseCount(), 2);
      CString text;
      EXPECT_TRUE(text.LoadString(4006));
      EXPECT_STREQ(text, "Select Device");
    }
    EXPECT_EQ(CResourceScope::UseCount(), 1);
    EXPECT_TRUE(outer.IsLoaded());
  }
  EXPECT_EQ(CResourceScope::UseCount(), 0);
  EXPECT_EQ(AfxGetResourceHandle(), own);
  CResourceScope again;
  EXPECT_TRUE(again.IsLoaded());
}

TEST(ResourceScope, ALibraryThatCannotBeLoadedChangesNothing) {
  const HINSTANCE own = AfxGetResourceHandle();
  {
    CResourceScope missing("NoSuchLibrary.dll");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(CResourceScope::UseCount(), 0);
    EXPECT_EQ(AfxGetResourceHandle(), own);
  }
  EXPECT_EQ(CResourceScope::UseCount(), 0);
}

TEST(IconSource, VersionCodesChooseTheIconSet) {
  using suite::desktop::Version;
  struct Case {
    Version version;
    int code;
  };
  for (const Case& c : {Case{Version::Windows98(), 2}, Case{Version::WindowsME(), 3}, Case{{4, 0, 950, 1, ""}, 1},
                        Case{{4, 0, 1381, 2, ""}, 4}, Case{Version::Windows2000(), 5}, Case{Version::WindowsXP(), 6},
                        Case{{5, 2, 3790, 2, ""}, 0}, Case{{6, 1, 7601, 2, ""}, 0}, Case{{5, 1, 0, 3, ""}, 0}}) {
    suite::desktop::Current().SetVersion(c.version);
    EXPECT_EQ(OsVersionCode(), c.code) << c.version.major << "." << c.version.minor << " on " << c.version.platform;
    EXPECT_EQ(CIconSource().VersionCode(), c.code);
  }
}

TEST(IconSource, ClassAndServiceTablesOnBothSets) {
  struct ClassCase {
    uint8_t major, minor;
    int older, newer;
  };
  for (const ClassCase& c :
       {ClassCase{1, 0x04, 20504, 20554}, {1, 0x07, 20504, 20554}, {1, 0x08, 20509, 20559}, {1, 0x0C, 20501, 20551},
        {1, 0x10, 20506, 20556}, {1, 0x14, 20506, 20556}, {1, 0x18, 20508, 20558}, {1, 0x00, 20508, 20558},
        {2, 0x04, 20500, 20550}, {2, 0x08, 20500, 20550}, {2, 0x0C, 20500, 20550}, {2, 0x10, 20502, 20552},
        {2, 0x14, 20508, 20558}, {3, 0x44, 20503, 20553}, {4, 0x04, 20612, 20613}, {6, 0x20, 20606, 20607},
        {6, 0x80, 20600, 20601}, {6, 0x40, 20508, 20558}, {6, 0x10, 20508, 20558}, {5, 0x40, 20508, 20558},
        {0, 0x00, 20508, 20558}}) {
    // Service bits above the major class do not change it.
    const DevClass devClass{0x5A, static_cast<uint8_t>(c.major | 0xE0), c.minor};
    EXPECT_EQ(ClassIconId(devClass, 5), c.older) << int(c.major) << "/" << int(c.minor);
    EXPECT_EQ(ClassIconId(devClass, 6), c.newer) << int(c.major) << "/" << int(c.minor);
    EXPECT_EQ(ClassIconId(devClass, 0), c.older);
  }
  struct ServiceCase {
    uint32_t uuid;
    int older, newer;
  };
  for (const ServiceCase& c :
       {ServiceCase{0x1101, 20526, 20576}, {0x1102, 20527, 20577}, {0x1103, 20528, 20578}, {0x1104, 20529, 20579},
        {0x1105, 20531, 20581}, {0x1106, 20532, 20582}, {0x1108, 20630, 20630}, {0x1111, 20530, 20580},
        {0x1112, 20633, 20633}, {0x1107, 20547, 20547}, {0x00011101, 20526, 20576}}) {
    EXPECT_EQ(ServiceIconId(c.uuid, 4), c.older) << std::hex << c.uuid;
    EXPECT_EQ(ServiceIconId(c.uuid, 6), c.newer) << std::hex << c.uuid;
  }
}

// Every icon either table names is in the library, in both sets.
TEST(IconSource, TheLibraryHoldsEveryIconTheTablesName) {
  for (const auto& version : {suite::desktop::Version::WindowsXP(), suite::desktop::Version::Windows2000()}) {
    suite::desktop::Current().SetVersion(version);
    CIconSource icons;
    for (uint8_t major = 0; major < 8; ++major)
      for (int minor = 0; minor < 256; minor += 4) {
        const DevClass c{0, major, static_cast<uint8_t>(minor)};
        const HICON icon = icons.LoadClassIcon(c);
        ASSERT_NE(icon, nullptr) << int(major) << "/" << minor;
        EXPECT_EQ(suite::res::ImageOf(icon)->id, icons.ClassIconId(c));
      }
    for (uint32_t uuid : {0x1101u, 0x1102u, 0x1103u, 0x1104u, 0x1105u, 0x1106u, 0x1108u, 0x1111u, 0x1112u, 0x1234u})
      EXPECT_NE(icons.LoadServiceIcon(uuid), nullptr) << std::hex << uuid;
  }
  EXPECT_EQ(CResourceScope::UseCount(), 0);  // each source freed its scope
}

TEST(Omblet, EveryDialogHasTheControlsItsCodeAddresses) {
  const std::map<int, std::vector<int>> dialogs = {
      {IDD_SELECT_DEVICE, {IDC_SD_SEARCH, IDC_SD_DEVICES, IDC_SD_STATUS, IDC_SD_COMBO, IDC_SD_SELECT,
                           IDC_SD_ANIMATION, IDCANCEL}},
      {IDD_OBJECT_PUSH, {IDC_OP_PROGRESS, IDC_OP_MESSAGE, IDCANCEL}},
      {IDD_FILE_TRANSFER, {IDC_FT_PROGRESS, IDC_FT_STATUS, IDC_FT_ROUTE, IDC_FT_FILE, IDC_FT_CANCEL,
                           IDC_FT_ANIMATION}},
      {IDD_WIZ_FIRST, {IDC_WIZ_SEARCH, IDC_WIZ_SECURE, IDC_WIZ_SEARCH_STATUS, IDC_WIZ_SERVICE_COMBO,
                       IDC_WIZ_DEVICE_COMBO, IDC_WIZ_ANIMATION}},
      {IDD_WIZ_PAIR, {IDC_WIZ_ICON, IDC_WIZ_DEVICE_NAME, IDC_WIZ_SERVICE_NAME, IDC_WIZ_PASSKEY}},
      {IDD_WIZ_LAST, {IDC_WIZ_ICON, IDC_WIZ_CONNECTION_NAME, IDC_WIZ_DEFAULT, IDC_WIZ_DEVICE_NAME,
                      IDC_WIZ_SERVICE_NAME}},
      {IDD_SERVICE_CHOOSER, {IDC_SC_SERVICES, IDC_WIZ_DEVICE_NAME, IDC_SC_DEVICE_ICON, IDC_SC_MESSAGE}},
  };
  CResourceScope scope;
  const suite::res::ModuleResources* res = suite::res::Of(reinterpret_cast<HMODULE>(scope.Instance()));
  ASSERT_NE(res, nullptr);
  for (const auto& [id, controls] : dialogs) {
    const suite::res::DialogTemplate* dialog = res->Dialog(id);
    ASSERT_NE(dialog, nullptr) << id;
    for (int control : controls) {
      int found = 0;
      for (const auto& item : dialog->items) found += item.id == control;
      EXPECT_EQ(found, 1) << "dialog " << id << " control " << control;
    }
  }
  // The texts and images the dialogs take by number.
  for (UINT text : {4000u, 4022u, 7342u, 7385u, 9509u, 9518u, 11208u, 11319u, 11515u, 32828u, 32830u})
    EXPECT_NE(res->String(text), nullptr) << text;
  EXPECT_NE(res->Image(suite::res::ImageKind::bitmap, IDB_WIZ_HEADER), nullptr);
  EXPECT_NE(res->Image(suite::res::ImageKind::bitmap, IDB_WIZ_HEADER_LOW), nullptr);
  EXPECT_NE(res->Clip(IDR_AVI_SEARCH), nullptr);
}

TEST(Omblet, LoadsByNameInAnyCase) {
  for (const char* name : {"Omblet.dll", "OMBLET.DLL", "omblet.dll"}) {
    HMODULE module = LoadLibraryA(name);
    EXPECT_NE(module, nullptr) << name;
    if (module) FreeLibrary(module);
  }
}
