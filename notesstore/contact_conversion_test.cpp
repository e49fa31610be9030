// Person documents and contact records: reading, writing back, and the
// N-only match of NOTES_FindObject.
#include "notes_fixture.h"
#include "osif_constants.h"

namespace osif::testing {
namespace {

class Contacts : public NotesTest {
 protected:
  std::string Person(Items items) {
    items.insert(items.begin(), {"Type", Value::Text("Person")});
    return store_->AddDocument(Database::AddressBook, items);
  }
  void Read(Zeroed<tOSIF_Contact>& c) {
    Open();
    ASSERT_EQ(NOTES_GetFirstObject(0, c.object()), 0u);
  }
  std::string Added(Zeroed<tOSIF_Contact>& c) {
    if (!HaveOpen()) Open();
    tOSIF_ObjectId id = {};
    EXPECT_EQ(NOTES_AddObject(0, c.object(), id, nullptr), 0u);
    return id;
  }
  bool HaveOpen() {
    char text[OSIF_SESSION_TEXT_SIZE];
    return NOTES_GetSessionText(text) == 0;
  }
  std::string Text(const std::string& id, const char* item) {
    auto v = store_->GetItem(id, item);
    return v && !v->texts.empty() ? v->texts[0] : "<none>";
  }
};

TEST_F(Contacts, ReadsAPersonDocument) {
  Person({{"LastName", Value::Text("Doe")},
          {"FirstName", Value::Text("John")},
          {"Title", Value::Text("Dr.")},
          {"FullName", Value::Text("Dr. John Doe")},
          {"Birthday", Value::Date(Date(1970, 3, 4))},
          {"HomeAddress", Value::Text("1 Main St\r\nSpringfield,IL")},
          {"StreetAddress", Value::Text("1 Main St")},
          {"City", Value::Text("Springfield")},
          {"State", Value::Text("IL")},
          {"ZIP", Value::Text("62701")},
          {"Country", Value::Text("USA")},
          {"Department", Value::Text("R;D")},
          {"JobTitle", Value::Text("Engineer")},
          {"OfficePhoneNumber", Value::Text("+1 555 0100")},
          {"CellPhoneNumber", Value::Text("+1 555 0199")},
          {"MailAddress", Value::Text("john@example.com")},
          {"WebSite", Value::Text("http://example.com/~john")},
          {"Comment", Value::Rich("first line\r\nsecond; line")}});
  Zeroed<tOSIF_Contact> c;
  Read(c);
  EXPECT_EQ(c->kind, OSIF_OBJ_CONTACT);
  EXPECT_STREQ(c->version, "2.1");
  EXPECT_EQ(std::strlen(c->id), 32u);
  EXPECT_STREQ(c->n, "Doe;John;;Dr.;");
  EXPECT_STREQ(c->fn, "Dr. John Doe");
  EXPECT_STREQ(c->bday, "19700304");
  EXPECT_STREQ(c->adr[0].value, ";;1 Main St;Springfield;IL;62701;USA");
  EXPECT_STREQ(c->adr[0].type, "HOME;POSTAL");
  EXPECT_STREQ(c->adr[1].value, "");
  EXPECT_STREQ(c->adr[1].type, "");
  EXPECT_STREQ(c->org, ";R\\;D");  // a department without a company
  EXPECT_STREQ(c->title, "Engineer");
  const char* types[] = {"HOME;VOICE", "WORK;VOICE", "HOME;FAX", "WORK;FAX", "CELL", "PAGER"};
  const char* numbers[] = {"", "+1 555 0100", "", "", "+1 555 0199", ""};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(c->tel[i].type, types[i]);
    EXPECT_STREQ(c->tel[i].value, numbers[i]);
  }
  EXPECT_STREQ(c->tel[6].type, "");
  EXPECT_STREQ(c->email[0].value, "john@example.com");
  EXPECT_STREQ(c->email[0].type, "INTERNET;PREF");
  EXPECT_STREQ(c->email[1].type, "");
  EXPECT_STREQ(c->url, "http://example.com/~john");
  EXPECT_STREQ(c->note, "first line=0D=0A=\nsecond\\; line");
  EXPECT_STREQ(c->noteParam, "ENCODING=QUOTED-PRINTABLE");
}

TEST_F(Contacts, AddressEntriesNeedTheirSummaryItems) {
  Person({{"StreetAddress", Value::Text("1 Main St")},
          {"BusinessAddress", Value::Text("x")},
          {"Location", Value::Text("Building 4")},
          {"OfficeCity", Value::Text("Paris")},
          {"CompanyName", Value::Text("Acme")},
          {"Birthday", Value::Date(kNoDate)}});
  Zeroed<tOSIF_Contact> c;
  Read(c);
  EXPECT_STREQ(c->adr[0].value, "");  // "HomeAddress" is empty
  EXPECT_STREQ(c->adr[0].type, "");
  EXPECT_STREQ(c->adr[1].value, ";Building 4;;Paris;;;");
  EXPECT_STREQ(c->adr[1].type, "WORK;POSTAL");
  EXPECT_STREQ(c->org, "Acme");
  EXPECT_STREQ(c->bday, "");
  EXPECT_STREQ(c->noteParam, "");
}

TEST_F(Contacts, WritesTheRecordBack) {
  Zeroed<tOSIF_Contact> c;
  std::strcpy(c->n, "Doe;Jane;Q;Ms.;Jr.");
  std::strcpy(c->fn, "Jane Doe");
  std::strcpy(c->bday, "19800102");
  std::strcpy(c->adr[0].value, ";;2 Elm St;Shelbyville;IL;62565;USA");
  std::strcpy(c->adr[0].type, "home;postal");
  std::strcpy(c->adr[1].value, ";Tower A;5 Oak Ave;Capital City;;1000;USA");
  std::strcpy(c->adr[1].type, "WORK");
  std::strcpy(c->org, "Acme\\;Co;Sales");
  std::strcpy(c->tel[0].value, "111");
  std::strcpy(c->tel[0].type, "HOME;VOICE");
  std::strcpy(c->tel[1].value, "222");
  std::strcpy(c->tel[1].type, "HOME;VOICE");  // overwrites the first
  std::strcpy(c->tel[2].value, "333");
  std::strcpy(c->tel[2].type, "HOME;CELL");
  std::strcpy(c->tel[3].value, "444");
  std::strcpy(c->tel[3].type, "WORK;FAX");
  std::strcpy(c->tel[4].value, "555");
  std::strcpy(c->tel[4].type, "");  // no type: nothing
  std::strcpy(c->tel[5].value, "666");
  std::strcpy(c->tel[5].type, "PAGER");
  std::strcpy(c->email[0].value, "a@x");
  std::strcpy(c->email[0].type, "INTERNET");
  std::strcpy(c->email[1].value, "b@x");
  std::strcpy(c->email[1].type, "INTERNET;PREF");
  std::strcpy(c->email[2].value, "c@x");
  std::strcpy(c->email[2].type, "internet;pref");
  std::strcpy(c->note, "line one=0D=0A=\nline two");
  const std::string id = Added(c);
  const struct {
    const char* item;
    const char* value;
  } expected[] = {{"Type", "Person"},
                  {"Form", "Person"},
                  {"LastName", "Doe"},
                  {"FirstName", "Jane"},
                  {"MiddleInitial", "Q"},
                  {"Title", "Ms."},
                  {"Suffix", "Jr."},
                  {"FullName", "Jane Doe"},
                  {"StreetAddress", "2 Elm St"},
                  {"ZIP", "62565"},
                  {"HomeAddress", "2 Elm St\rShelbyville,IL"},
                  {"Location", "Tower A"},
                  {"OfficeStreetAddress", "5 Oak Ave"},
                  {"OfficeZIP", "1000"},
                  {"BusinessAddress", "5 Oak Ave\rCapital City,"},
                  {"CompanyName", "Acme;Co"},
                  {"Department", "Sales"},
                  {"PhoneNumber", "333"},
                  {"CellPhoneNumber", "333"},
                  {"OfficeFAXPhoneNumber", "444"},
                  {"PhoneNumber_6", "666"},
                  {"MailAddress", "c@x"},
                  {"Comment", "line one\r\n=\r\nline two"}};
  for (const auto& e : expected) EXPECT_EQ(Text(id, e.item), e.value) << e.item;
  EXPECT_EQ(Text(id, "OfficePhoneNumber"), "<none>");
  auto birthday = store_->GetItem(id, "Birthday");
  ASSERT_TRUE(birthday);
  EXPECT_EQ(birthday->kind, Value::Kind::Date);
  EXPECT_DOUBLE_EQ(birthday->numbers[0], Date(1980, 1, 2));
}

TEST_F(Contacts, ModifyKeepsWhatTheRecordLeavesOut) {
  const std::string id = Person({{"LastName", Value::Text("Doe")},
                                 {"Birthday", Value::Date(Date(1970, 3, 4))},
                                 {"MailAddress", Value::Text("old@x")}});
  Open();
  Zeroed<tOSIF_Contact> c;
  std::strcpy(c->n, "Doe;John;;;");
  std::strcpy(c->email[0].value, "new@x");
  std::strcpy(c->email[0].type, "X400");  // no INTERNET entry: "MailAddress" untouched
  std::strcpy(c->bday, "not a date");
  tOSIF_ObjectId target;
  std::strcpy(target, id.c_str());
  ASSERT_EQ(NOTES_ModifyObject(0, target, c.object(), nullptr), 0u);
  EXPECT_EQ(Text(id, "FirstName"), "John");
  EXPECT_EQ(Text(id, "MailAddress"), "old@x");
  EXPECT_DOUBLE_EQ(store_->GetItem(id, "Birthday")->numbers[0], kNoDate);  // written after the 8601 line
  EXPECT_TRUE(Logged("OSIF:  Error in date 'not a date' - cannot convert from 8601"));
  tOSIF_ObjectId missing = "00000000000000000000000000000000";
  EXPECT_EQ(NOTES_ModifyObject(0, missing, c.object(), nullptr), 6u);
}

TEST_F(Contacts, FindComparesAllFiveNameComponents) {
  Person({{"LastName", Value::Text("Doe")}, {"FirstName", Value::Text("John")}});
  const std::string dr =
      Person({{"LastName", Value::Text("Doe")}, {"FirstName", Value::Text("John")}, {"Title", Value::Text("Dr.")}});
  Open();
  Zeroed<tOSIF_Contact> c;
  std::strcpy(c->n, "Doe;John;;Dr.;");
  std::strcpy(c->fn, "ignored");
  tOSIF_ObjectId id = "stale";
  EXPECT_EQ(NOTES_FindObject(0, c.object(), id), 1);
  EXPECT_STREQ(id, dr.c_str());
  std::strcpy(c->n, "Doe;Jim;;;");
  EXPECT_EQ(NOTES_FindObject(0, c.object(), id), 0);
  EXPECT_STREQ(id, "");
  EXPECT_EQ(NOTES_FindObject(0, c.object(), nullptr), 0);
}

TEST_F(Contacts, NotesFailureInsideAnOperation) {
  Person({{"LastName", Value::Text("Doe")}});
  Open();
  notesemu::InjectFailure(notesemu::ObjectKind::View, 0x6002002D, Fail(notesemu::FailureKind::Foreign));
  Zeroed<tOSIF_Contact> c;
  EXPECT_EQ(NOTES_FindObject(0, c.object(), nullptr), 0);
  const std::vector<std::string> expected = {"OSIF:  Unhandled exception occured.", "OSIF:  Error in 'NOTES_FindObject'",
                                             "         tOSIF_STOREID store_id: 0"};
  const auto lines = Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end() - 2), expected);
}

}  // namespace
}  // namespace osif::testing
