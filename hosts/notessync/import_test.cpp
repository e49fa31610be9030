// Importing files that other programs wrote (the fixtures in testdata/,
// written from the vCard 2.1 and 3.0, vCalendar 1.0, RFC 2425/2426 and
// RFC 2045 rules): several documents per file, escaped and structured
// values, charsets and folding, to-do completion and zones, telephone
// types, and bad documents refused one by one with their line.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "afxdisp.h"
#include "notesemu/notes_store.h"
#include "sync_client.h"

namespace notesemu {
void PrintTo(const Value& v, std::ostream* os) {
  *os << "kind " << static_cast<int>(v.kind);
  for (const std::string& t : v.texts) *os << " '" << t << "'";
  for (double n : v.numbers) *os << " " << std::to_string(n);
}
}  // namespace notesemu

namespace {

using notesemu::Database;
using notesemu::Value;

std::string Fixture(const char* name) { return std::string(NOTESSYNC_TESTDATA) + "/" + name; }

class Import : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "XST-2", 1);  // UTC+2 without daylight saving
    notesemu::RegisterNotesServer();
    dir_ = std::getenv("SUITE_TEST_DIR");
    store_ = std::make_unique<notesemu::NotesStore>();
    std::string error;
    ASSERT_TRUE(client_.Load("Pimlark.dll", error)) << error;
    ASSERT_TRUE(client_.Open(error)) << error;
  }
  static double Date(int y, int mo, int d, int h = 0, int mi = 0) { return COleDateTime(y, mo, d, h, mi, 0).m_dt; }

  std::string Text(const std::string& id, const char* item) {
    const auto v = store_->GetItem(id, item);
    return v && !v->texts.empty() ? v->texts[0] : "<none>";
  }
  double Number(const std::string& id, const char* item) {
    const auto v = store_->GetItem(id, item);
    return v && !v->numbers.empty() ? v->numbers[0] : -1;
  }
  // The person documents by last name.
  std::map<std::string, std::string> People() {
    std::map<std::string, std::string> out;
    for (const std::string& id : store_->View(Database::AddressBook, "Contacts")) out[Text(id, "LastName")] = id;
    return out;
  }
  std::map<std::string, std::string> CalendarItems() {
    std::map<std::string, std::string> out;
    for (const char* view : {"($Calendar)", "($ToDo)"})
      for (const std::string& id : store_->View(Database::Mail, view)) out[Text(id, "Subject")] = id;
    return out;
  }
  std::map<std::string, Value> Items(const std::string& id) {
    std::map<std::string, Value> out;
    for (const std::string& name : store_->ItemNames(id)) out[name] = *store_->GetItem(id, name);
    return out;
  }
  // Every import of `file` succeeded.
  std::vector<notessync::SyncClient::Imported> ImportAll(tOSIF_STOREID store, const std::string& file) {
    auto results = client_.Import(store, {file});
    for (const auto& r : results) EXPECT_EQ(r.result, 0u) << file << ":" << r.line << ": " << r.error;
    return results;
  }
  // Exports the store and imports the files again: every document matches
  // itself, and no item of any document changes (`dayOnly` names dates
  // the record carries as a day).
  void ExpectExactRoundTrip(tOSIF_STOREID store, const std::vector<std::string>& ids,
                            const std::string& dayOnly = {}) {
    std::map<std::string, std::map<std::string, Value>> before;
    for (const std::string& id : ids) {
      before[id] = Items(id);
      if (auto it = before[id].find(dayOnly); it != before[id].end())
        for (double& d : it->second.numbers) d = std::floor(d);
    }
    const std::string out = dir_ + "/roundtrip";
    std::filesystem::remove_all(out);
    size_t written = 0;
    ASSERT_EQ(client_.Export(store, out, nullptr, written), 0u);
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(out)) files.push_back(f.path().string());
    for (const auto& r : client_.Import(store, files)) {
      EXPECT_EQ(r.result, 0u) << r.file << ": " << r.error;
      EXPECT_FALSE(r.added) << r.file;
    }
    for (const std::string& id : ids) EXPECT_EQ(Items(id), before[id]) << id;
  }

  std::string dir_;
  std::unique_ptr<notesemu::NotesStore> store_;
  notessync::SyncClient client_;
};

TEST_F(Import, EachDocumentOfAFileBecomesItsOwnRecord) {
  EXPECT_EQ(ImportAll(OSIF_STORE_PB, Fixture("two_cards.vcf")).size(), 2u);
  const auto people = People();
  ASSERT_EQ(people.size(), 2u);
  EXPECT_EQ(Text(people.at("Doe"), "PhoneNumber"), "+1 555 0100");
  EXPECT_EQ(Text(people.at("Roe"), "OfficePhoneNumber"), "+1 555 0199");
  EXPECT_EQ(Text(people.at("Roe"), "PhoneNumber"), "<none>");

  EXPECT_EQ(ImportAll(OSIF_STORE_CAL, Fixture("event_and_todo.vcs")).size(), 2u);
  const auto items = CalendarItems();
  ASSERT_EQ(items.size(), 2u);
  const std::string event = items.at("Budget review; second round"), todo = items.at("File taxes");
  EXPECT_EQ(Text(event, "Form"), "Appointment");
  EXPECT_EQ(Text(todo, "Form"), "Task");
  EXPECT_EQ(Text(event, "Location"), "Room 4");
  EXPECT_EQ(Text(todo, "Location"), "<none>");
}

// Times keep their meaning: floating at the calendar's TZ offset (-05:00),
// UTC, and a completion date that falls on the next local day.
TEST_F(Import, ToDoCompletionAndZonesSurvive) {
  ImportAll(OSIF_STORE_CAL, Fixture("event_and_todo.vcs"));
  const auto items = CalendarItems();
  const std::string event = items.at("Budget review; second round"), todo = items.at("File taxes");
  EXPECT_DOUBLE_EQ(Number(event, "StartDateTime"), Date(2002, 6, 19, 16, 0));
  EXPECT_DOUBLE_EQ(Number(event, "EndDateTime"), Date(2002, 6, 19, 17, 30));
  EXPECT_DOUBLE_EQ(Number(todo, "DueDateTime"), Date(2002, 6, 20, 19, 0));
  EXPECT_DOUBLE_EQ(Number(todo, "DueState"), 9);
  EXPECT_DOUBLE_EQ(Number(todo, "CompletedDateTime"), Date(2002, 6, 21, 1, 30));
  EXPECT_EQ(Text(todo, "Importance"), "1");
  ExpectExactRoundTrip(OSIF_STORE_CAL, {event, todo}, "CompletedDateTime");
}

TEST_F(Import, SemicolonsSplitOnlyStructuredValues) {
  ImportAll(OSIF_STORE_PB, Fixture("semicolons.vcf"));
  const auto people = People();
  ASSERT_EQ(people.size(), 2u);
  const std::string john = people.at("Stevenson"), doe = people.at("Doe;Smith");
  const std::pair<const char*, const char*> expected[] = {
      {"FirstName", "John"},
      {"MiddleInitial", "Philip,Paul"},
      {"Title", "Dr."},
      {"Suffix", "Jr.,M.D.,A.C.P."},
      {"FullName", "Mr. John Q. Public, Esq."},
      {"CompanyName", "ABC, Inc."},
      {"Department", "North American Division, Marketing"},
      {"StreetAddress", "123 Main Street"},
      {"City", "Any Town"},
      {"State", "CA"},
      {"ZIP", "91921-1234"},
      {"Comment", "This fax number is operational 0800 to 1715\r\n EST, Mon-Fri; not on holidays. C:\\dir"},
  };
  for (const auto& [item, value] : expected) EXPECT_EQ(Text(john, item), value) << item;
  EXPECT_EQ(Text(doe, "FirstName"), "John");
  EXPECT_EQ(Text(doe, "JobTitle"), "Head; of things");
  EXPECT_EQ(Text(doe, "Comment"), "first; second; third");
  ExpectExactRoundTrip(OSIF_STORE_PB, {john, doe});
}

TEST_F(Import, CharsetsQuotedPrintableAndFoldingAreDecoded) {
  const auto results = client_.Import(OSIF_STORE_PB, {Fixture("charsets.vcf")});
  ASSERT_EQ(results.size(), 4u);
  EXPECT_NE(results[1].result, 0u);
  EXPECT_EQ(results[1].line, 11u);
  EXPECT_EQ(results[1].error, "unknown charset 'X-NO-SUCH-CHARSET'");
  const auto people = People();
  ASSERT_EQ(people.size(), 3u);
  const std::string m = people.at("Müller");
  EXPECT_EQ(Text(m, "FirstName"), "Jürgen");
  EXPECT_EQ(Text(m, "StreetAddress"), "Hauptstraße 1");
  EXPECT_EQ(Text(m, "City"), "Köln");
  EXPECT_EQ(Text(m, "Comment"), "costs 5 €\r\nper month");
  // RFC 2425 drops the white space of a fold, vCard 2.1 keeps it.
  EXPECT_EQ(Text(people.at("Rfc2425"), "Comment"), "one long line that was folded by the writer");
  EXPECT_EQ(Text(people.at("Versit"), "Comment"), "a line folded before white space");
  ExpectExactRoundTrip(OSIF_STORE_PB, {m});
}

TEST_F(Import, TelephoneTypesMapToFieldsAndTheRestIsKeptInTheNote) {
  ImportAll(OSIF_STORE_PB, Fixture("phones.vcf"));
  const auto people = People();
  ASSERT_EQ(people.size(), 2u);
  struct Case {
    const char* item;
    const char* v21;
    const char* v30;
  } const cases[] = {
      {"PhoneNumber", "1001", "2004"},          {"OfficePhoneNumber", "1004", "2002"},
      {"HomeFAXPhoneNumber", "1005", "2003"},   {"OfficeFAXPhoneNumber", "1002", "<none>"},
      {"CellPhoneNumber", "1003", "2001"},      {"PhoneNumber_6", "1006", "<none>"},
  };
  const std::string v21 = people.at("Versit"), v30 = people.at("Rfc2426");
  for (const Case& c : cases) {
    EXPECT_EQ(Text(v21, c.item), c.v21) << c.item;
    EXPECT_EQ(Text(v30, c.item), c.v30) << c.item;
  }
  EXPECT_EQ(Text(v21, "Comment"), "TEL;CAR:1007\r\nTEL;ISDN:1008");
  EXPECT_EQ(Text(v30, "Comment"), "TEL;VIDEO:2005");
  ExpectExactRoundTrip(OSIF_STORE_PB, {v21, v30});
}

// Each bad document is refused with its line; the good ones of the same
// file go in, and nothing of a refused one does.
TEST_F(Import, BadDocumentsAreRefusedOneByOne) {
  struct Refusal {
    size_t line;
    const char* reason;
  };
  struct Case {
    tOSIF_STOREID store;
    const char* file;
    std::vector<Refusal> refused;
    size_t added;
  } const cases[] = {
      {OSIF_STORE_CAL, "mixed.vcs",
       {{10, "DTSTART 'tomorrow' is not a date"},
        {15, "DTEND 20020619T090000Z is before DTSTART 20020619T100000Z"}},
       2},
      {OSIF_STORE_PB, "no_end.vcf", {{5, "BEGIN:VCARD has no END:VCARD"}}, 1},
      {OSIF_STORE_PB, "nul_and_utf8.vcf", {{3, "a NUL byte in the line"}, {7, "invalid UTF-8 in the value"}}, 1},
      {OSIF_STORE_PB, "empty.vcf", {{1, "the file is empty (BEGIN:VCARD ... END:VCARD)"}}, 0},
  };
  size_t people = 0, items = 0;
  for (const Case& c : cases) {
    size_t added = 0;
    std::vector<std::pair<size_t, std::string>> refused;
    for (const auto& r : client_.Import(c.store, {Fixture(c.file)})) {
      if (r.result == 0u) ++added;
      else refused.emplace_back(r.line, r.error);
    }
    EXPECT_EQ(added, c.added) << c.file;
    ASSERT_EQ(refused.size(), c.refused.size()) << c.file;
    for (size_t i = 0; i < refused.size(); ++i) {
      EXPECT_EQ(refused[i].first, c.refused[i].line) << c.file;
      EXPECT_EQ(refused[i].second, c.refused[i].reason) << c.file;
    }
    (c.store == OSIF_STORE_PB ? people : items) += c.added;
  }
  EXPECT_EQ(People().size(), people);
  EXPECT_EQ(CalendarItems().size(), items);
  EXPECT_EQ(People().count("Unfinished"), 0u);
}

// Files python3-vobject wrote (vCard 3.0, iCalendar 2.0) go in, come out
// as vCard 2.1 and vCalendar 1.0, and vobject reads back what it wrote.
TEST_F(Import, FilesAPeerWroteComeBackFieldForField) {
  const std::string peer = dir_ + "/peer", out = dir_ + "/out";
  std::filesystem::create_directories(peer);
  const std::string script = std::string("/usr/bin/python3 ") + PEER_ROUNDTRIP;
  ASSERT_EQ(std::system((script + " write " + peer + " 2").c_str()), 0);
  EXPECT_EQ(ImportAll(OSIF_STORE_PB, peer + "/contacts.vcf").size(), 2u);
  EXPECT_EQ(ImportAll(OSIF_STORE_CAL, peer + "/calendar.ics").size(), 3u);
  size_t written = 0;
  ASSERT_EQ(client_.Export(OSIF_STORE_PB, out, nullptr, written), 0u);
  ASSERT_EQ(client_.Export(OSIF_STORE_CAL, out, nullptr, written), 0u);
  const std::string check = script + " check " + out + " " + peer + "/expected.json";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

TEST(ImportCommand, PrintsFileLineAndReasonAndFailsWhenAnythingWasRefused) {
  const std::string dir = std::getenv("SUITE_TEST_DIR");
  const std::string data = dir + "/cli.db";
  auto run = [&](const std::string& args) {
    const std::string command = std::string(NOTESSYNC_TOOL) + " --notes-data " + data + " " + args + " > " + dir +
                                "/out.txt 2> " + dir + "/err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto read = [&](const char* name) {
    std::ifstream in(dir + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(run("import cal " + Fixture("mixed.vcs")), 1);
  EXPECT_NE(read("err.txt").find(Fixture("mixed.vcs") + ":10: DTSTART 'tomorrow' is not a date\n"), std::string::npos)
      << read("err.txt");
  EXPECT_NE(read("out.txt").find("added "), std::string::npos);
  EXPECT_EQ(run("import pb " + Fixture("two_cards.vcf")), 0);
}

}  // namespace
