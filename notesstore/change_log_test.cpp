// Change logs and snapshots: the first update, changes found by the
// snapshot, the library's own changes with anchors, the walk's selection,
// skip rules and gap test, malformed lines, and the purge with a failure
// at each of its steps.
#include <fstream>
#include <sstream>

#include "change_log.h"
#include "date_encoding.h"
#include "file_faults.h"
#include "file_ops.h"
#include "notes_fixture.h"
#include "suite/clock.h"

namespace osif::testing {
namespace {

class ChangeLog : public NotesTest {
 protected:
  std::string Person(const char* last) {
    return store_->AddDocument(Database::AddressBook,
                               {{"Type", Value::Text("Person")}, {"LastName", Value::Text(last)}});
  }
  std::string LogPath() const { return FolderPath() + "/notes_pb_change.log"; }
  std::vector<std::string> LogLines() const {
    std::ifstream in(LogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void WriteLog(const std::vector<std::string>& lines) {
    std::ofstream out(LogPath());
    for (const std::string& l : lines) out << l << "\n";
  }
  void WriteSnapshot(const std::vector<std::string>& lines) {
    std::ofstream out(FolderPath() + "/notes_pb_object.log");
    for (const std::string& l : lines) out << l << "\n";
  }
  std::string Timestamp(const std::string& id) {
    return osif_DateToText(COleDateTime(*store_->LastModified(id)), DateText::kUtcTimestamp);
  }
  // The walk from an anchor, as "kind:number:id" texts, ending with the
  // walk's last result.
  std::vector<std::string> Walk(UINT32 number, const char* timestamp = "") {
    tOSIF_Anchor anchor{};
    anchor.number = number;
    std::strcpy(anchor.timestamp, timestamp);
    std::vector<std::string> out;
    tOSIF_ClEntry e;
    UINT32 r = NOTES_GetFirstChange(0, &anchor, &e);
    for (; r == 0; r = NOTES_GetNextChange(0, &e))
      out.push_back(std::string(1, e.kind) + ":" + std::to_string(e.number) + ":" + e.id);
    out.push_back("result " + std::to_string(r));
    return out;
  }
  UINT32 Update() { return notes_UpdateChangeLog(0, Folder().c_str()); }
};

TEST_F(ChangeLog, FirstUpdateLogsEveryDocumentFromOne) {
  const std::string a = Person("A"), b = Person("B");
  Open();
  ASSERT_EQ(Update(), 0u);
  EXPECT_TRUE(Logged("OSIF:  Restarting Lotus Notes COM connection"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"M:1:" + Timestamp(a) + ":" + a, "M:2:" + Timestamp(b) + ":" + b}));
  tOSIF_Anchor anchor;
  ASSERT_EQ(NOTES_GetAnchor(0, &anchor), 0u);
  EXPECT_EQ(anchor.number, 2u);
  EXPECT_EQ(std::string(anchor.timestamp), Timestamp(b));
  EXPECT_EQ(Walk(0), (std::vector<std::string>{"M:1:" + a, "M:2:" + b, "result 5"}));
}

TEST_F(ChangeLog, ASecondCycleReportsOutsideEditsAndDeletions) {
  const std::string a = Person("A"), b = Person("B"), c = Person("C");
  Open();
  ASSERT_EQ(Update(), 0u);
  ASSERT_EQ(NOTES_CloseChangeLog(0), 0u);
  std::ifstream snapshot(FolderPath() + "/notes_pb_object.log");
  std::stringstream text;
  text << snapshot.rdbuf();
  EXPECT_NE(text.str().find(a + "\n" + b + "\n" + c + "\n"), std::string::npos);
  EXPECT_EQ(text.str().size(), 17u + 3 * 33u);

  suite::clock::AdvanceBy(5000);
  store_->UpdateDocument(b, {{"FirstName", Value::Text("Bea")}});
  store_->DeleteDocument(c);
  ASSERT_EQ(Update(), 0u);
  EXPECT_EQ(Walk(3), (std::vector<std::string>{"M:4:" + b, "H:5:" + c, "result 5"}));
  ASSERT_EQ(NOTES_CloseChangeLog(0), 0u);
  // Nothing changed since: the next cycle reports nothing.
  suite::clock::AdvanceBy(5000);
  ASSERT_EQ(Update(), 0u);
  EXPECT_EQ(Walk(5), (std::vector<std::string>{"result 5"}));
}

TEST_F(ChangeLog, OwnChangesAdvanceTheAnchorAndOnlyTheLastLineCounts) {
  Open();
  ASSERT_EQ(Update(), 0u);
  tOSIF_Anchor anchor{};
  Zeroed<tOSIF_Contact> c;
  std::strcpy(c->n, "New;Person;;;");
  tOSIF_ObjectId id;
  ASSERT_EQ(NOTES_AddObject(0, c.object(), id, &anchor), 0u);
  EXPECT_EQ(anchor.number, 1u);
  EXPECT_EQ(std::string(anchor.timestamp), Timestamp(id));
  // The line is in the file before the operation has returned.
  EXPECT_EQ(LogLines(), std::vector<std::string>{"M:1:" + Timestamp(id) + ":" + id});
  ASSERT_EQ(NOTES_ModifyObject(0, id, c.object(), &anchor), 0u);
  ASSERT_EQ(NOTES_ModifyObject(0, id, c.object(), &anchor), 0u);
  EXPECT_EQ(anchor.number, 3u);
  ASSERT_EQ(NOTES_DeleteObject(0, id, &anchor), 0u);
  EXPECT_EQ(anchor.number, 4u);
  EXPECT_EQ(Walk(0), (std::vector<std::string>{"H:4:" + std::string(id), "result 5"}));
}

TEST_F(ChangeLog, DeleteWithoutAnOpenLogStillDeletes) {
  const std::string a = Person("A");
  Open();
  tOSIF_Anchor anchor;
  std::memset(&anchor, 0x55, sizeof anchor);
  tOSIF_ObjectId id;
  std::strcpy(id, a.c_str());
  EXPECT_EQ(NOTES_DeleteObject(0, id, &anchor), 12u);
  EXPECT_FALSE(store_->Exists(a));
  const tOSIF_Anchor zero{};
  EXPECT_EQ(std::memcmp(&anchor, &zero, sizeof anchor), 0);
  EXPECT_EQ(NOTES_GetAnchor(0, &anchor), 12u);
}

TEST_F(ChangeLog, AnchorsByNumberAndByTimeAndTheGap) {
  WriteLog({"M:251:20020619T100000Z:A", "M:252:20020619T110000Z:B", "H:253:20020619T120000Z:A"});
  WriteSnapshot({"45000101T000000Z"});  // nothing modified since, nothing deleted
  Open();
  ASSERT_EQ(Update(), 0u);
  EXPECT_EQ(Walk(0), (std::vector<std::string>{"result 13"}));  // lines 1 to 250 are gone
  EXPECT_EQ(Walk(250), (std::vector<std::string>{"M:252:B", "H:253:A", "result 5"}));
  EXPECT_EQ(Walk(251), (std::vector<std::string>{"M:252:B", "H:253:A", "result 5"}));
  EXPECT_EQ(Walk(252), (std::vector<std::string>{"H:253:A", "result 5"}));
  EXPECT_EQ(Walk(253), (std::vector<std::string>{"result 5"}));
  // Number 0 with a timestamp selects by time and makes no gap test.
  EXPECT_EQ(Walk(0, "20020619T103000Z"), (std::vector<std::string>{"M:252:B", "H:253:A", "result 5"}));
  EXPECT_EQ(Walk(0, "20020619T113000Z"), (std::vector<std::string>{"H:253:A", "result 5"}));
}

TEST_F(ChangeLog, MalformedLinesAndTheLookAheadBoundary) {
  WriteLog({"M:1:20020619T100000Z:A", "M:2:20020619T100000Z:B", "M:3:20020619T100000Z:A", "X:4:20020619T100000Z:C",
            "M:5:20020619T100000Z:B"});
  WriteSnapshot({"45000101T000000Z"});
  Open();
  ASSERT_EQ(Update(), 0u);
  // B's later line lies past the unreadable one, which ends a look-ahead.
  EXPECT_EQ(Walk(0), (std::vector<std::string>{"M:2:B", "M:3:A", "result 19"}));
  tOSIF_Anchor anchor;
  ASSERT_EQ(NOTES_GetAnchor(0, &anchor), 0u);
  EXPECT_EQ(anchor.number, 5u);
  const struct {
    const char* line;
    UINT32 result;
  } cases[] = {{"D:1:20020619T100000Z:A", 0},
               {"M:12345678901:20020619T100000Z:A", 19},
               {"M:1:20020619T100000Z0:A", 19},
               {"M:1", 0},  // missing fields read as empty
               {"\n", 19}};
  for (const auto& c : cases) {
    std::FILE* f = std::tmpfile();
    std::fputs(c.line, f);
    std::rewind(f);
    tOSIF_ClEntry e;
    EXPECT_EQ(OSIF_ReadClEntry(f, &e), c.result) << c.line;
    std::fclose(f);
  }
}

TEST_F(ChangeLog, EmptyLogAnchorAndMissingFolder) {
  Open();
  ASSERT_EQ(Update(), 0u);
  tOSIF_Anchor anchor;
  std::memset(&anchor, 0x55, sizeof anchor);
  ASSERT_EQ(NOTES_GetAnchor(0, &anchor), 0u);
  EXPECT_EQ(anchor.number, 0u);
  EXPECT_STREQ(anchor.timestamp, "");
  EXPECT_EQ(notes_UpdateChangeLog(0, u"/no/such/folder"), 7u);
  EXPECT_TRUE(Logged("OSIF:  Unable to open file '/no/such/folder\\notes_pb_change.log' for writing"));
  EXPECT_TRUE(Logged("OSIF:  Error: No such file or directory"));
  EXPECT_EQ(notes_UpdateChangeLog(2, Folder().c_str()), 16u);
}

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("M:" + std::to_string(i) + ":20020619T100000Z:ID" + std::to_string(i));
  return lines;
}

TEST_F(ChangeLog, PurgeKeepsTheLast250Lines) {
  Open();
  ASSERT_EQ(Update(), 0u);
  WriteLog(Numbered(251));
  ASSERT_EQ(NOTES_CloseChangeLog(0), 0u);
  const auto kept = LogLines();
  ASSERT_EQ(kept.size(), 250u);
  EXPECT_EQ(kept.front(), "M:2:20020619T100000Z:ID2");
  EXPECT_EQ(kept.back(), "M:251:20020619T100000Z:ID251");
  EXPECT_TRUE(Logged("OSIF:  OSIF_CLPurge - Purged 1 entries from '" + FolderPath() + "\\notes_pb_change.log'"));
  trace_.Clear();
  ASSERT_EQ(Update(), 0u);
  WriteLog(Numbered(250));
  ASSERT_EQ(NOTES_CloseChangeLog(0), 0u);
  EXPECT_EQ(LogLines(), Numbered(250));
  for (const std::string& l : Lines()) EXPECT_EQ(l.find("Purged"), std::string::npos);
}

// A failure at any step of the purge leaves the whole log as it was.
TEST_F(ChangeLog, PurgeFailuresLeaveTheLogWhole) {
  const files::Step steps[] = {files::Step::Open, files::Step::Write, files::Step::Sync, files::Step::Close,
                               files::Step::Rename};
  for (files::Step step : steps) {
    WriteLog(Numbered(300));
    ClearFaults();
    InjectFault(step, u"temp_change.log");
    trace_.Clear();
    const std::string dir = FolderPath();
    EXPECT_EQ(OSIF_CLPurge(std::u16string(dir.begin(), dir.end()) + u"\\notes_pb_change.log",
                           std::u16string(dir.begin(), dir.end())),
              step == files::Step::Open ? 0u : 1u);
    EXPECT_EQ(LogLines(), Numbered(300)) << static_cast<int>(step);
    EXPECT_FALSE(std::ifstream(dir + "/temp_change.log").good()) << static_cast<int>(step);
  }
  EXPECT_TRUE(Logged("OSIF:  Unable to rename file (old=" + FolderPath() + "\\temp_change.log, new=" + FolderPath() +
                     "\\notes_pb_change.log)"));
  ClearFaults();
  const std::string dir = FolderPath();
  EXPECT_EQ(OSIF_CLPurge(std::u16string(dir.begin(), dir.end()) + u"\\notes_pb_change.log",
                         std::u16string(dir.begin(), dir.end())),
            0u);
  EXPECT_EQ(LogLines().size(), 250u);
}

// A crash in the middle of an append leaves a line without its line feed;
// the next update cuts it, so new lines start lines of their own.
TEST_F(ChangeLog, ALineCutShortByACrashIsDroppedBeforeTheNextAppend) {
  const std::string a = Person("A");
  Open();
  WriteLog({"M:1:20020619T100000Z:OLD"});
  std::ofstream(LogPath(), std::ios::app) << "M:2:2002061";
  ASSERT_EQ(Update(), 0u);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"M:1:20020619T100000Z:OLD", "M:2:" + Timestamp(a) + ":" + a}));
  EXPECT_EQ(Walk(0), (std::vector<std::string>{"M:1:OLD", "M:2:" + a, "result 5"}));
}

// The snapshot is replaced whole: a failure while writing the new one
// leaves the old one as it was.
TEST_F(ChangeLog, ASnapshotThatCannotBeWrittenLeavesTheOldOne) {
  Person("A");
  Open();
  WriteSnapshot({"20020619T100000Z", "OLD"});
  for (files::Step step : {files::Step::Write, files::Step::Sync, files::Step::Rename}) {
    ASSERT_EQ(Update(), 0u);
    ClearFaults();
    InjectFault(step, u"notes_pb_object.log");
    EXPECT_EQ(NOTES_CloseChangeLog(0), 1u) << static_cast<int>(step);
    std::ifstream in(FolderPath() + "/notes_pb_object.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "20020619T100000Z\nOLD\n") << static_cast<int>(step);
    EXPECT_FALSE(std::ifstream(FolderPath() + "/notes_pb_object.log.new").good());
  }
  ClearFaults();
}

TEST_F(ChangeLog, UpdateFailsCleanlyWhenNotesFails) {
  Person("A");
  Open();
  notesemu::InjectFailure(notesemu::ObjectKind::Document, 0x60020016,
                          Fail(notesemu::FailureKind::DispatchException, "", "", 0));
  EXPECT_EQ(Update(), 14u);
  EXPECT_TRUE(Logged("OSIF:  OLE Error - unknown error Code: 0"));
  EXPECT_TRUE(Logged("OSIF:  Error in 'notes_GetModifiedEntries'"));
  EXPECT_TRUE(Logged("         folder type:   9"));
  tOSIF_Anchor anchor;
  EXPECT_EQ(NOTES_GetAnchor(0, &anchor), 12u);  // the log was closed
}

}  // namespace
}  // namespace osif::testing
