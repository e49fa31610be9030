// Appointments and tasks: the vocabularies, dates, writing both kinds and
// the two match rules.
#include "notes_fixture.h"
#include "osif_constants.h"

namespace osif::testing {
namespace {

class Calendar : public NotesTest {
 protected:
  std::string Doc(Items items) { return store_->AddDocument(Database::Mail, items); }
  std::string Text(const std::string& id, const char* item) {
    auto v = store_->GetItem(id, item);
    return v && !v->texts.empty() ? v->texts[0] : "<none>";
  }
  std::string Add(Zeroed<tOSIF_Calendar>& c) {
    tOSIF_ObjectId id = {};
    EXPECT_EQ(NOTES_AddObject(1, c.object(), id, nullptr), 0u);
    return id;
  }
};

TEST_F(Calendar, ReadsAnAppointment) {
  Doc({{"Form", Value::Text("Appointment")},
       {"Categories", Value::Text("PC")},
       {"Subject", Value::Text("Call Bob")},
       {"Body", Value::Rich("agenda\r\nitems")},
       {"StartDateTime", Value::Date(Date(2002, 6, 19, 16, 0, 0))},
       {"EndDateTime", Value::Date(Date(2002, 6, 19, 17, 30, 0))},
       {"Location", Value::Text("Room 1")}});
  Open();
  Zeroed<tOSIF_Calendar> c;
  ASSERT_EQ(NOTES_GetFirstObject(1, c.object()), 0u);
  EXPECT_EQ(c->kind, OSIF_OBJ_CALENDAR);
  EXPECT_STREQ(c->version, "1.0");
  EXPECT_EQ(c->entryKind, OSIF_CAL_EVENT);
  EXPECT_STREQ(c->categories, "PHONE CALL");
  EXPECT_STREQ(c->summary, "Call Bob");
  EXPECT_STREQ(c->description, "agenda=0D=0A=\nitems");
  EXPECT_STREQ(c->descriptionParam, "ENCODING=QUOTED-PRINTABLE");
  EXPECT_STREQ(c->dtstart, "20020619T140000Z");
  EXPECT_STREQ(c->dtend, "20020619T153000Z");
  EXPECT_STREQ(c->location, "Room 1");
  EXPECT_STREQ(c->status, "");
}

TEST_F(Calendar, ReadsToDosWithTheStatusVocabulary) {
  const struct {
    Value dueState;
    const char* status;
  } cases[] = {{Value::Number(2), "TENTATIVE"}, {Value::Number(8.7), "DECLINED"}, {Value::Number(9), "COMPLETED"},
               {Value::Number(1), "NEEDS ACTION"}, {Value::Number(0), "NEEDS ACTION"},
               {Value::Text("9"), "NEEDS ACTION"}};
  for (const auto& c : cases)
    Doc({{"Form", Value::Text("Task")},
         {"Categories", Value::Text("Travel")},
         {"DueState", c.dueState},
         {"DueDateTime", Value::Date(Date(2002, 7, 1, 12, 0, 0))},
         {"CompletedDateTime", Value::Date(kNoDate)},
         {"Importance", Value::Text("2")}});
  Open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    Zeroed<tOSIF_Calendar> c;
    ASSERT_EQ(i == 0 ? NOTES_GetFirstObject(1, c.object()) : NOTES_GetNextObject(1, c.object()), 0u);
    EXPECT_EQ(c->entryKind, OSIF_CAL_TODO);
    EXPECT_STREQ(c->status, cases[i].status) << i;
    EXPECT_STREQ(c->categories, "");  // "Travel" is not a code
    EXPECT_STREQ(c->due, "20020701T100000Z");
    EXPECT_STREQ(c->completed, "");
    EXPECT_STREQ(c->priority, "2");
  }
}

TEST_F(Calendar, WritesAnEventWithoutAStart) {
  Open();
  Zeroed<tOSIF_Calendar> c;
  c->entryKind = OSIF_CAL_EVENT;
  std::strcpy(c->categories, "TRAVEL;HOLIDAY");
  std::strcpy(c->summary, "Trip\\; north;extra");
  std::strcpy(c->description, "pack=0D=0A=\nbags");
  const std::string id = Add(c);
  EXPECT_EQ(Text(id, "Form"), "Appointment");
  EXPECT_EQ(Text(id, "AppointmentType"), "0");
  EXPECT_DOUBLE_EQ(store_->GetItem(id, "CalendarDateTime")->numbers[0], kNoDate);
  EXPECT_EQ(Text(id, "StartDateTime"), "<none>");
  EXPECT_EQ(Text(id, "Categories"), "<none>");
  EXPECT_EQ(Text(id, "Subject"), "Trip; north");
  EXPECT_EQ(Text(id, "Body"), "pack\r\n=\r\nbags");
  EXPECT_EQ(Text(id, "ExcludeFromView"), "D");
}

TEST_F(Calendar, WritesATaskAndTurnsItBack) {
  Open();
  Zeroed<tOSIF_Calendar> c;
  c->entryKind = OSIF_CAL_TODO;
  std::strcpy(c->categories, "VACATION");
  std::strcpy(c->summary, "Rest");
  std::strcpy(c->dtstart, "20020619T140000Z");
  std::strcpy(c->due, "20020620T140000Z");
  std::strcpy(c->completed, "20020621");
  std::strcpy(c->priority, "1\\;2");
  std::strcpy(c->status, "completed");
  const std::string id = Add(c);
  EXPECT_EQ(Text(id, "Form"), "Task");
  EXPECT_EQ(Text(id, "Categories"), "V");
  EXPECT_EQ(Text(id, "Importance"), "1\\;2");
  EXPECT_DOUBLE_EQ(store_->GetItem(id, "DueState")->numbers[0], 1.0);  // the vocabulary is case-sensitive
  EXPECT_DOUBLE_EQ(store_->GetItem(id, "StartDateTime")->numbers[0], Date(2002, 6, 19, 16, 0, 0));
  EXPECT_DOUBLE_EQ(store_->GetItem(id, "CompletedDateTime")->numbers[0], Date(2002, 6, 21));
  std::strcpy(c->status, "DECLINED");
  tOSIF_ObjectId target;
  std::strcpy(target, id.c_str());
  ASSERT_EQ(NOTES_ModifyObject(1, target, c.object(), nullptr), 0u);
  EXPECT_DOUBLE_EQ(store_->GetItem(id, "DueState")->numbers[0], 8.0);
  c->entryKind = OSIF_CAL_EVENT;  // the record can turn a task into an appointment
  ASSERT_EQ(NOTES_ModifyObject(1, target, c.object(), nullptr), 0u);
  EXPECT_EQ(Text(id, "Form"), "Appointment");
  EXPECT_EQ(store_->View(Database::Mail, "($Calendar)"), std::vector<std::string>{id});
}

TEST_F(Calendar, FindRules) {
  Doc({{"Form", Value::Text("Appointment")}, {"Subject", Value::Text("Sync")},
       {"StartDateTime", Value::Date(Date(2002, 6, 19, 9, 0, 0))}});
  const std::string later = Doc({{"Form", Value::Text("Appointment")}, {"Subject", Value::Text("Sync")},
                                 {"StartDateTime", Value::Date(Date(2002, 6, 19, 15, 0, 0))}});
  const std::string firstTodo = Doc({{"Form", Value::Text("Task")}, {"Subject", Value::Text("Same")}});
  Doc({{"Form", Value::Text("Task")}, {"Subject", Value::Text("Same")},
       {"DueDateTime", Value::Date(Date(2002, 6, 20))}});
  Doc({{"Form", Value::Text("Task")}});
  Open();
  Zeroed<tOSIF_Calendar> c;
  c->entryKind = OSIF_CAL_EVENT;
  std::strcpy(c->summary, "Sync");
  std::strcpy(c->dtstart, "20020619T130000Z");
  tOSIF_ObjectId id;
  EXPECT_EQ(NOTES_FindObject(1, c.object(), id), 1);
  EXPECT_STREQ(id, later.c_str());
  std::strcpy(c->dtstart, "20020619T130001Z");
  EXPECT_EQ(NOTES_FindObject(1, c.object(), id), 0);
  c->entryKind = OSIF_CAL_TODO;
  std::strcpy(c->summary, "Same");
  EXPECT_EQ(NOTES_FindObject(1, c.object(), id), 1);
  EXPECT_STREQ(id, firstTodo.c_str());  // two to-dos with one subject are one to the match
  c->summary[0] = '\0';
  EXPECT_EQ(NOTES_FindObject(1, c.object(), id), 0);  // an empty summary never matches
}

}  // namespace
}  // namespace osif::testing
