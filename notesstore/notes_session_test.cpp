// The session: opening on a thread of its own, failures while opening,
// counting, the one shared cursor, lookups by identifier and the class
// lines of injected Notes failures.
#include "notes_dispids.h"
#include "notes_fixture.h"
#include "suite/clock.h"

namespace osif::testing {
namespace {

using namespace notes::dispid;
using notesemu::Failure;
using notesemu::FailureKind;
using notesemu::ObjectKind;

class Session : public NotesTest {
 protected:
  std::string Task(const char* subject) {
    return store_->AddDocument(Database::Mail, {{"Form", Value::Text("Task")}, {"Subject", Value::Text(subject)}});
  }
  std::string Appointment(const char* subject) {
    return store_->AddDocument(Database::Mail,
                               {{"Form", Value::Text("Appointment")}, {"Subject", Value::Text(subject)}});
  }
  std::string Received(const char* subject) {
    return store_->AddDocument(Database::Mail, {{"Form", Value::Text("Memo")}, {"Subject", Value::Text(subject)}},
                               {"($Inbox)"});
  }
  std::string Person(const char* last) {
    return store_->AddDocument(Database::AddressBook,
                               {{"Type", Value::Text("Person")}, {"LastName", Value::Text(last)}});
  }
  std::vector<std::string> WalkIds(tOSIF_STOREID store) {
    std::vector<std::string> ids;
    tOSIF_ObjectId id;
    for (UINT32 r = NOTES_GetFirstId(store, id); r == 0; r = NOTES_GetNextId(store, id)) ids.push_back(id);
    return ids;
  }
};

TEST_F(Session, OpenOnAThreadOfItsOwnPublishesEverythingAtOnce) {
  EXPECT_EQ(NOTES_Open(1), 0u);
  suite::clock::RunUntilIdle();  // the open thread has finished
  char text[OSIF_SESSION_TEXT_SIZE];
  EXPECT_EQ(NOTES_GetSessionText(text), 0u);
  EXPECT_TRUE(Logged("OSIF:  'notes_open_thread' - Lotus Notes COM connection established"));
  // With a session present nothing more is started.
  trace_.Clear();
  EXPECT_EQ(NOTES_Open(1), 0u);
  suite::clock::RunUntilIdle();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(NOTES_Close(), 0u);
  EXPECT_EQ(NOTES_GetSessionText(text), 15u);
  EXPECT_EQ(notesemu::LiveObjects(), 0);
  EXPECT_EQ(NOTES_Close(), 0u);
}

TEST_F(Session, SessionTextIsCutToTwentyFourBytes) {
  notesemu::SetUserName("CN=Alexandra Montgomery-Smythe/O=Example");
  Open();
  char text[40];
  std::memset(text, '#', sizeof text);
  ASSERT_EQ(NOTES_GetSessionText(text), 0u);
  EXPECT_STREQ(text, "CN=Alexandra Montgomery-");
  EXPECT_EQ(text[24], '\0');
  EXPECT_EQ(text[25], '#');
  notesemu::SetUserName("Sam");
  std::memset(text, '#', sizeof text);
  ASSERT_EQ(NOTES_GetSessionText(text), 0u);
  EXPECT_STREQ(text, "Sam");
  EXPECT_EQ(text[24], '\0');
  EXPECT_EQ(text[25], '#');
}

// A failure at any step of the open releases what was built and leaves no
// session; each failure class has its own line.
TEST_F(Session, FailedOpenReleasesEverything) {
  struct Case {
    ObjectKind object;
    DISPID id;
    Failure failure;
    const char* line;
  } cases[] = {
      {ObjectKind::Session, kSessionInitialize, Fail(FailureKind::DispatchException, "Notes", "Wrong Password", 4000),
       "OSIF:  OLE Error - Notes - Wrong Password Code: 4000"},
      {ObjectKind::Directory, kDirectoryOpenMailDatabase, Fail(FailureKind::FailedStatus),
       "OSIF:  MFC Error - Unspecified error"},
      {ObjectKind::Session, kSessionAddressBooks, Fail(FailureKind::WrongType), "OSIF:  COM Error - Type mismatch."},
      {ObjectKind::Database, kDatabaseOpen, Fail(FailureKind::FrameworkException),
       "OSIF:  MFC Error - An unsupported operation was attempted."},
      {ObjectKind::Session, kSessionGetDatabase, Fail(FailureKind::Foreign), "OSIF:  Unhandled exception occured."},
  };
  for (const Case& c : cases) {
    notesemu::ClearFailures();
    notesemu::InjectFailure(c.object, c.id, c.failure);
    trace_.Clear();
    EXPECT_EQ(NOTES_Open(0), 0u);
    UINT32 count;
    EXPECT_EQ(NOTES_GetObjectCount(0, &count), 15u) << c.line;
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_EQ(notesemu::LiveObjects(), 0) << c.line;
  }
}

TEST_F(Session, CountsPerStore) {
  Person("Doe");
  Appointment("a");
  Appointment("b");
  Task("t");
  Received("r");
  Open();
  const struct {
    tOSIF_STOREID store;
    UINT32 result, count;
  } cases[] = {{0, 0, 1}, {1, 0, 3}, {2, 16, 0}, {3, 0, 1}, {4, 0, 0}, {5, 0, 0}, {9, 16, 0}};
  for (const auto& c : cases) {
    UINT32 count = 99;
    EXPECT_EQ(NOTES_GetObjectCount(c.store, &count), c.result) << c.store;
    EXPECT_EQ(count, c.count) << c.store;
  }
}

TEST_F(Session, CalendarWalksAppointmentsThenToDos) {
  const std::string a = Appointment("a"), t1 = Task("t1"), b = Appointment("b"), t2 = Task("t2");
  Open();
  EXPECT_EQ(WalkIds(1), (std::vector<std::string>{a, b, t1, t2}));
  // An empty calendar view starts with the to-dos, converted as to-dos.
  store_->DeleteDocument(a);
  store_->DeleteDocument(b);
  Zeroed<tOSIF_Calendar> entry;
  ASSERT_EQ(NOTES_GetFirstObject(1, entry.object()), 0u);
  EXPECT_STREQ(entry->id, t1.c_str());
  EXPECT_EQ(entry->entryKind, OSIF_CAL_TODO);
}

TEST_F(Session, OneCursorForAllStores) {
  const std::string r1 = Received("r1"), r2 = Received("r2");
  Person("Doe");
  Open();
  tOSIF_ObjectId id;
  ASSERT_EQ(NOTES_GetFirstId(3, id), 0u);
  EXPECT_STREQ(id, r1.c_str());
  // A next-call continues in the inbox whatever store it names.
  ASSERT_EQ(NOTES_GetNextId(0, id), 0u);
  EXPECT_STREQ(id, r2.c_str());
  EXPECT_EQ(NOTES_GetNextId(0, id), 4u);
  EXPECT_STREQ(id, "");
  std::strcpy(id, "stale");
  EXPECT_EQ(NOTES_GetFirstId(2, id), 16u);
  EXPECT_STREQ(id, "");
  // After a first-call of another store, the cursor has moved there.
  ASSERT_EQ(NOTES_GetFirstId(0, id), 0u);
  EXPECT_EQ(NOTES_GetNextId(3, id), 4u);
}

TEST_F(Session, NextWithoutAViewAndMissingViewsFail) {
  Received("r");
  Open();
  tOSIF_ObjectId id;
  EXPECT_EQ(NOTES_GetNextId(3, id), 14u);
  EXPECT_TRUE(Logged("OSIF:  Error in 'NOTES_GetNextId'"));
  EXPECT_TRUE(Logged("         tOSIF_STOREID store_id:  3"));
  notesemu::SetViewMissing(Database::Mail, "($Inbox)", true);
  UINT32 count;
  EXPECT_EQ(NOTES_GetObjectCount(3, &count), 14u);
  EXPECT_EQ(NOTES_GetFirstId(3, id), 14u);
  EXPECT_TRUE(Logged("OSIF:  Error in 'NOTES_GetFirstId'"));
  EXPECT_EQ(NOTES_GetObjectById(3, id, nullptr), 14u);
  EXPECT_TRUE(Logged("OSIF:  notes_GetObjectByIdFromFolder - Default folder '($Inbox)' not found"));
}

TEST_F(Session, IdentifierReadBeforeAFailureIsStillCopied) {
  const std::string r = Received("r");
  Open();
  // The identifier reads, then the next document fails.
  notesemu::InjectFailure(ObjectKind::View, kViewGetNextDocument,
                          Fail(FailureKind::DispatchException, "NotesView", "Entry not found in index", 4432));
  Zeroed<tOSIF_Message> m;
  tOSIF_ObjectId id;
  ASSERT_EQ(NOTES_GetFirstId(3, id), 0u);
  EXPECT_EQ(NOTES_GetNextId(3, id), 14u);
  EXPECT_TRUE(Logged("OSIF:  OLE Error - NotesView - Entry not found in index Code: 4432"));
  notesemu::ClearFailures();
  notesemu::InjectFailure(ObjectKind::Document, kDocumentGetItemValue, Fail(FailureKind::FailedStatus));
  ASSERT_EQ(NOTES_GetFirstId(3, id), 0u);
  EXPECT_EQ(NOTES_GetNextObject(3, m.object()), 4u);
  EXPECT_EQ(NOTES_GetFirstObject(3, m.object()), 14u);
  EXPECT_TRUE(Logged("OSIF:  Error in 'NOTES_GetFirstObject'"));
  EXPECT_STREQ(m->id, r.c_str());  // what was filled before the failure stays
}

TEST_F(Session, GetObjectByIdChoosesTheConversion) {
  const std::string a = Appointment("meeting"), t = Task("chore");
  // A task that the calendar view lists too (its form decides).
  const std::string listed =
      store_->AddDocument(Database::Mail, {{"Form", Value::Text("Task")}}, {"($Calendar)"});
  Open();
  Zeroed<tOSIF_Calendar> c;
  ASSERT_EQ(NOTES_GetObjectById(1, const_cast<char*>(a.c_str()), c.object()), 0u);
  EXPECT_EQ(c->entryKind, OSIF_CAL_EVENT);
  Zeroed<tOSIF_Calendar> d;
  ASSERT_EQ(NOTES_GetObjectById(1, const_cast<char*>(t.c_str()), d.object()), 0u);
  EXPECT_EQ(d->entryKind, OSIF_CAL_TODO);
  EXPECT_STREQ(d->summary, "chore");
  Zeroed<tOSIF_Calendar> e;
  ASSERT_EQ(NOTES_GetObjectById(1, const_cast<char*>(listed.c_str()), e.object()), 0u);
  EXPECT_EQ(e->entryKind, OSIF_CAL_TODO);
  tOSIF_ObjectId unknown = "0123456789ABCDEF0123456789ABCDEF";
  EXPECT_EQ(NOTES_GetObjectById(1, unknown, d.object()), 6u);
  EXPECT_EQ(NOTES_GetObjectById(2, unknown, d.object()), 6u);
  EXPECT_EQ(NOTES_DeleteObject(2, unknown, nullptr), 6u);
  EXPECT_EQ(NOTES_DeleteObject(1, const_cast<char*>(t.c_str()), nullptr), 0u);
  EXPECT_FALSE(store_->Exists(t));
}

}  // namespace
}  // namespace osif::testing
