// The open-file dialog, answered by a test while the program's thread
// waits in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commdlg.h"
#include "controls_test_util.h"
#include "suite/file_dialogs.h"
#include "suite/renderer.h"

using namespace controls_test;

namespace {

const char kFilter[] = "DFU Files (*.dfu)\0*.dfu\0All Files (*.*)\0*.*\0";

std::string Scratch(const char* name, bool create) {
  std::string path = std::string(std::getenv("SUITE_TEST_DIR")) + "/" + name;
  if (create) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fclose(f);
  }
  return path;
}

struct Browse {
  char file[MAX_PATH] = "last.dfu";
  char title[MAX_PATH] = "";
  OPENFILENAMEA ofn{};
  BOOL result = -1;
  DWORD error = 0;
  Browse(DWORD flags, DWORD size = MAX_PATH) {
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrDefExt = "dfu";
    ofn.Flags = flags;
  }
  void Open(UiThread& ui) {
    ui.Run(
        [this] {
          result = GetOpenFileNameA(&ofn);
          error = CommDlgExtendedError();
        },
        false);
  }
};

TEST(FileDialogs, AnExistingFileIsTheOnlyAnswerWhenOneMustExist) {
  UiThread ui;
  Browse browse(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON);
  browse.Open(ui);

  auto open = suite::file_dialogs::Current();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->initialFile, "last.dfu");
  ASSERT_EQ(open->filters.size(), 2u);
  EXPECT_EQ(open->filters[0], (std::pair<std::string, std::string>{"DFU Files (*.dfu)", "*.dfu"}));
  EXPECT_EQ(open->filters[1].second, "*.*");
  EXPECT_EQ(suite::file_dialogs::Describe(*open),
            (std::vector<std::string>{"Open (file dialog)", "  File name: [last.dfu]",
                                      "  Files of type: >DFU Files (*.dfu) All Files (*.*)"}));

  EXPECT_NE(suite::render::Desktop().find("File dialog:\n  Open (file dialog)"), std::string::npos)
      << suite::render::Desktop();
  EXPECT_FALSE(suite::file_dialogs::Answer(Scratch("missing.dfu", false)));
  EXPECT_TRUE(suite::file_dialogs::Current()) << "the dialog stays open";
  const std::string image = Scratch("radio.dfu", true);
  ASSERT_TRUE(suite::file_dialogs::Answer(image));
  suite::clock::RunUntilIdle();

  EXPECT_TRUE(browse.result);
  EXPECT_EQ(browse.file, image);
  EXPECT_STREQ(browse.title, "radio.dfu");
  EXPECT_EQ(std::string(browse.file + browse.ofn.nFileOffset), "radio.dfu");
  EXPECT_STREQ(browse.file + browse.ofn.nFileExtension, "dfu");
  EXPECT_FALSE(suite::file_dialogs::Current());
  EXPECT_EQ(suite::file_dialogs::History().at(0).chosen, image);
}

TEST(FileDialogs, CancellingAndShortBuffers) {
  UiThread ui;
  Browse cancelled(0);
  cancelled.Open(ui);
  suite::file_dialogs::Cancel();
  suite::clock::RunUntilIdle();
  EXPECT_FALSE(cancelled.result);
  EXPECT_EQ(cancelled.error, 0u) << "a cancel is no error";

  // An answer given ahead waits for the dialog; a name without an
  // extension gets the default one.
  const std::string scratch = std::getenv("SUITE_TEST_DIR");
  suite::file_dialogs::Answer(scratch + "/firmware");
  Browse named(0);
  named.Open(ui);
  EXPECT_TRUE(named.result);
  EXPECT_EQ(std::string(named.file), scratch + "/firmware.dfu");

  Browse small(0, 8);
  suite::file_dialogs::Answer(scratch + "/a-long-name.dfu");
  small.Open(ui);
  EXPECT_FALSE(small.result);
  EXPECT_EQ(small.error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
}

}  // namespace
