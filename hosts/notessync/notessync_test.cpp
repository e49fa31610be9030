// The synchronisation tool's side: every exported file parses with
// python3-vobject and with libical's vCard/vCalendar parser, field for
// field against the Notes documents it came from; import adds or
// modifies; a cycle reports exactly what changed; the command line answers
// --help and wrong usage.
#include <cstdio>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "afxdisp.h"
#include "notesemu/notes_store.h"
#include "suite/clock.h"
#include "sync_client.h"

namespace {

using notesemu::Database;
using notesemu::Value;

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

class Tool : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "XST-2", 1);
    notesemu::RegisterNotesServer();
    dir_ = std::string(std::getenv("SUITE_TEST_DIR"));
    store_ = std::make_unique<notesemu::NotesStore>();
  }
  void Load() {
    std::string error;
    ASSERT_TRUE(client_.Load("Pimlark.dll", error)) << error;
    ASSERT_TRUE(client_.Open(error)) << error;
  }
  static double Date(int y, int mo, int d, int h = 0, int mi = 0) { return COleDateTime(y, mo, d, h, mi, 0).m_dt; }

  std::string dir_;
  std::unique_ptr<notesemu::NotesStore> store_;
  notessync::SyncClient client_;
};

// Two parsers nobody here wrote read every export: python3-vobject and
// the reference parser in libical.
TEST_F(Tool, ExportedFilesReadBackFieldForFieldWithTwoPeerParsers) {
  // Expected values per document, in the form the peer parser reports them.
  std::map<std::string, std::string> expected;
  const std::string zoe = store_->AddDocument(
      Database::AddressBook,
      {{"Type", Value::Text("Person")},
       {"LastName", Value::Text("Zoë; Müller")},
       {"FirstName", Value::Text("Anna")},
       {"Title", Value::Text("Dr.")},
       {"FullName", Value::Text("Dr. Anna Zoë Müller")},
       {"HomeAddress", Value::Text("x")},
       {"StreetAddress", Value::Text("Hauptstraße 1")},
       {"City", Value::Text("Köln")},
       {"ZIP", Value::Text("50667")},
       {"Country", Value::Text("DE")},
       {"CompanyName", Value::Text("Acme")},
       {"Department", Value::Text("R&D")},
       {"JobTitle", Value::Text("Chemist")},
       {"OfficePhoneNumber", Value::Text("+49 221 1234")},
       {"CellPhoneNumber", Value::Text("+49 170 5555")},
       {"MailAddress", Value::Text("anna@example.de")},
       {"WebSite", Value::Text("http://example.de/a=b")},
       {"Comment", Value::Rich("Line one = first\r\nLine two with a long tail that goes on and on past the "
                               "seventy-six characters a quoted-printable line may hold")}});
  expected[zoe] = "{\"kind\": \"vcard\", \"n\": [\"Zoë; Müller\", \"Anna\", \"\", \"Dr.\", \"\"], "
                  "\"fn\": \"Dr. Anna Zoë Müller\", \"org\": [\"Acme\", \"R&D\"], \"title\": \"Chemist\", "
                  "\"adr\": [[\"HOME\", \"POSTAL\"], \"\", \"\", \"Hauptstraße 1\", \"Köln\", \"\", \"50667\", \"DE\"], "
                  "\"tel\": {\"WORK VOICE\": \"+49 221 1234\", \"CELL\": \"+49 170 5555\"}, "
                  "\"email\": \"anna@example.de\", \"url\": \"http://example.de/a=b\", \"note\": " +
                  Json("Line one = first\r\nLine two with a long tail that goes on and on past the seventy-six "
                       "characters a quoted-printable line may hold") +
                  "}";
  const std::string bob = store_->AddDocument(
      Database::AddressBook, {{"Type", Value::Text("Person")}, {"LastName", Value::Text("Bob")},
                              {"Birthday", Value::Date(Date(1970, 3, 4))}});
  expected[bob] = "{\"kind\": \"vcard\", \"n\": [\"Bob\", \"\", \"\", \"\", \"\"], \"bday\": \"19700304\"}";
  const std::string meeting = store_->AddDocument(
      Database::Mail, {{"Form", Value::Text("Appointment")},
                       {"Subject", Value::Text("Planning")},
                       {"Categories", Value::Text("PC")},
                       {"Body", Value::Rich("agenda\r\n1. budget")},
                       {"StartDateTime", Value::Date(Date(2002, 6, 19, 16, 0))},
                       {"EndDateTime", Value::Date(Date(2002, 6, 19, 17, 30))},
                       {"Location", Value::Text("Room 4")}});
  expected[meeting] = "{\"kind\": \"vevent\", \"summary\": \"Planning\", \"categories\": \"PHONE CALL\", "
                      "\"description\": " + Json("agenda\r\n1. budget") +
                      ", \"dtstart\": \"20020619T140000Z\", \"dtend\": \"20020619T153000Z\", \"location\": \"Room 4\"}";
  const std::string todo = store_->AddDocument(
      Database::Mail, {{"Form", Value::Text("Task")},
                       {"Subject", Value::Text("File taxes")},
                       {"DueDateTime", Value::Date(Date(2002, 7, 1, 12, 0))},
                       {"DueState", Value::Number(9)},
                       {"Importance", Value::Text("1")}});
  expected[todo] = "{\"kind\": \"vtodo\", \"summary\": \"File taxes\", \"due\": \"20020701T100000Z\", "
                   "\"status\": \"COMPLETED\", \"priority\": \"1\"}";
  const std::string mail = store_->AddDocument(
      Database::Mail, {{"Form", Value::Text("Memo")},
                       {"PostedDate", Value::Date(Date(2002, 6, 19, 16, 21))},
                       {"From", Value::Text("alice@example.com")},
                       {"SendTo", Value::Texts({"bob@example.com", "carol@example.com"})},
                       {"Subject", Value::Text("Lunch")},
                       {"Body", Value::Rich("Noon?\r\nEND:VBODY\r\n-- A")}},
      {"($Inbox)"});
  expected[mail] = "{\"kind\": \"vmsg\", \"box\": \"INBOX\", \"status\": \"UNREAD\", \"from\": \"alice@example.com\", "
                   "\"to\": [\"bob@example.com\", \"carol@example.com\"], \"subject\": \"Lunch\", "
                   "\"date\": \"Wed, Jun 19 16:21:00 2002\", \"body\": " + Json("Noon?\n/END:VBODY\n-- A") + "}";
  Load();
  const std::string out = dir_ + "/export";
  size_t written = 0;
  for (tOSIF_STOREID s : {0u, 1u, 3u}) ASSERT_EQ(client_.Export(s, out, nullptr, written), 0u) << s;
  std::ofstream json(dir_ + "/expected.json");
  json << "{";
  bool first = true;
  for (const auto& [id, fields] : expected) {
    json << (first ? "" : ",\n") << Json(id) << ": " << fields;
    first = false;
  }
  json << "}\n";
  json.close();
  for (const char* check : {VOBJECT_CHECK, VCC_CHECK}) {
    const std::string command = std::string("/usr/bin/python3 ") + check + " " + out + " " + dir_ + "/expected.json";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST_F(Tool, ImportAddsOrModifies) {
  const std::string id = store_->AddDocument(
      Database::AddressBook,
      {{"Type", Value::Text("Person")}, {"LastName", Value::Text("Doe")}, {"FirstName", Value::Text("John")}});
  Load();
  const std::string file = dir_ + "/john.vcf";
  std::ofstream(file) << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John;;;\r\nTITLE:Pilot\r\n"
                         "NOTE;ENCODING=QUOTED-PRINTABLE:two=0D=0Alines=\r\n here\r\nEND:VCARD\r\n";
  const std::string other = dir_ + "/jane.vcf";
  std::ofstream(other) << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Roe;Jane;;;\r\nEMAIL;INTERNET:jane@x\r\nEND:VCARD\r\n";
  const std::string bad = dir_ + "/bad.vcf";
  std::ofstream(bad) << "hello\r\n";
  const auto results = client_.Import(0, {file, other, bad});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].added);
  EXPECT_EQ(results[0].id, id);
  EXPECT_EQ(store_->GetItem(id, "JobTitle")->texts[0], "Pilot");
  EXPECT_EQ(store_->GetItem(id, "Comment")->texts[0], "two\r\nlines here");
  EXPECT_TRUE(results[1].added);
  EXPECT_EQ(store_->GetItem(results[1].id, "MailAddress")->texts[0], "jane@x");
  EXPECT_NE(results[2].result, 0u);
  EXPECT_EQ(results[2].line, 1u);
  EXPECT_EQ(results[2].error, "not a content line (NAME:value)");
}

TEST_F(Tool, CyclesReportExactlyWhatChanged) {
  const std::string a = store_->AddDocument(Database::AddressBook,
                                            {{"Type", Value::Text("Person")}, {"LastName", Value::Text("A")}});
  const std::string b = store_->AddDocument(Database::AddressBook,
                                            {{"Type", Value::Text("Person")}, {"LastName", Value::Text("B")}});
  Load();
  const std::string folder = dir_ + "/sync";
  std::vector<notessync::Change> changes;
  bool full = false;
  ASSERT_EQ(client_.Cycle(0, folder, changes, full), 0u);
  ASSERT_EQ(changes.size(), 2u);
  suite::clock::AdvanceBy(3000);
  store_->UpdateDocument(a, {{"FirstName", Value::Text("Al")}});
  store_->DeleteDocument(b);
  changes.clear();
  ASSERT_EQ(client_.Cycle(0, folder, changes, full), 0u);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].kind, 'M');
  EXPECT_EQ(changes[0].id, a);
  EXPECT_EQ(changes[1].kind, 'H');
  EXPECT_EQ(changes[1].id, b);
  EXPECT_FALSE(full);
  changes.clear();
  suite::clock::AdvanceBy(3000);
  ASSERT_EQ(client_.Cycle(0, folder, changes, full), 0u);
  EXPECT_TRUE(changes.empty());
}

TEST_F(Tool, AnAnchorTheLogNoLongerReachesMeansAFullSynchronisation) {
  for (int i = 0; i < 260; ++i)
    store_->AddDocument(Database::AddressBook,
                        {{"Type", Value::Text("Person")}, {"LastName", Value::Text("P" + std::to_string(i))}});
  Load();
  const std::string folder = dir_ + "/sync";
  std::vector<notessync::Change> changes;
  bool full = false;
  ASSERT_EQ(client_.Cycle(0, folder, changes, full), 0u);
  EXPECT_EQ(changes.size(), 260u);
  EXPECT_FALSE(full);
  // The close kept the last 250 lines; a service that lost its anchor
  // starts again from nothing.
  std::filesystem::remove(folder + "/notessync_pb.anchor");
  changes.clear();
  suite::clock::AdvanceBy(3000);
  ASSERT_EQ(client_.Cycle(0, folder, changes, full), 0u);
  EXPECT_TRUE(full);
  EXPECT_EQ(changes.size(), 260u);
}

TEST(ToolCommandLine, HelpUsageAndExitCodes) {
  const std::string tool = NOTESSYNC_TOOL;
  const std::string data = std::string(std::getenv("SUITE_TEST_DIR")) + "/cli.db";
  auto run = [&](const std::string& args) {
    const int status = std::system((tool + " --notes-data " + data + " " + args + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run("frobnicate"), 2);
  EXPECT_EQ(run("export pb"), 2);
  EXPECT_EQ(run("export nosuchstore " + std::string(std::getenv("SUITE_TEST_DIR"))), 2);
  EXPECT_EQ(run("--no-notes stores"), 3);
  EXPECT_EQ(run("--library NoSuch.dll stores"), 3);
  EXPECT_EQ(run("stores"), 0);
}

}  // namespace
