// The library tests' fixture.
#include "notes_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "afxdisp.h"

namespace osif::testing {

void NotesTest::SetUp() {
  setenv("TZ", "XST-2", 1);  // UTC+2 without daylight saving
  notesemu::RegisterNotesServer();
  store_ = std::make_unique<notesemu::NotesStore>();
  std::filesystem::create_directories(FolderPath());
}

void NotesTest::TearDown() {
  NOTES_Close();
  notesemu::ClearFailures();
}

void NotesTest::Open() {
  ASSERT_EQ(NOTES_Open(0), 0u);
  char text[OSIF_SESSION_TEXT_SIZE];
  ASSERT_EQ(NOTES_GetSessionText(text), 0u) << "no session";
}

double NotesTest::Date(int y, int mo, int d, int h, int mi, int s) { return COleDateTime(y, mo, d, h, mi, s).m_dt; }

std::string NotesTest::FolderPath() const { return std::string(std::getenv("SUITE_TEST_DIR")) + "/sync"; }

std::u16string NotesTest::Folder() const {
  const std::string path = FolderPath() + "\\";
  return std::u16string(path.begin(), path.end());
}

bool NotesTest::Logged(const std::string& line) const {
  const auto lines = trace_.Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace osif::testing
