// The Notes object store: a store with contacts, appointments, to-dos and
// messages is synchronised; one contact is edited in Notes and one deleted;
// the next cycle reports exactly those two changes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "afxdisp.h"
#include "notesemu/notes_store.h"
#include "scenario.h"
#include "sync_client.h"
#include "windows.h"

namespace {

using notesemu::Database;
using notesemu::Value;

std::string Person(notesemu::NotesStore& store, const char* last, const char* first, const char* mail) {
  return store.AddDocument(Database::AddressBook, {{"Type", Value::Text("Person")},
                                                   {"LastName", Value::Text(last)},
                                                   {"FirstName", Value::Text(first)},
                                                   {"FullName", Value::Text(std::string(first) + " " + last)},
                                                   {"MailAddress", Value::Text(mail)}});
}

void PrintChanges(suite::demo::Output& out, const std::vector<notessync::Change>& changes,
                  const std::map<std::string, std::string>& names) {
  for (const auto& c : changes) {
    const auto name = names.find(c.id);
    out.Sayf("%s %s (%s)", c.kind == 'H' ? "deleted" : "changed", c.id.c_str(),
             name == names.end() ? "?" : name->second.c_str());
  }
}

}  // namespace

SUITE_DEMO_SCENARIO("notes-sync", "Synchronising a Notes store: first cycle, an edit and a deletion, next cycle") {
  std::string dir = (std::filesystem::temp_directory_path() / "suite-notes-demo-XXXXXX").string();
  if (!mkdtemp(dir.data())) return false;
  setenv("SUITE_NOTES_DATA", (dir + "/notes.db").c_str(), 1);

  out.Step("A Notes user's data: three contacts, two appointments, a to-do and two messages");
  std::map<std::string, std::string> names;
  {
    notesemu::NotesStore store;
    names[Person(store, "Doe", "John", "john@example.com")] = "John Doe";
    names[Person(store, "Roe", "Jane", "jane@example.com")] = "Jane Roe";
    names[Person(store, "Poe", "Edgar", "edgar@example.com")] = "Edgar Poe";
    const double june19 = COleDateTime(2002, 6, 19, 10, 0, 0).m_dt;
    store.AddDocument(Database::Mail, {{"Form", Value::Text("Appointment")}, {"Subject", Value::Text("Planning")},
                                       {"StartDateTime", Value::Date(june19)}});
    store.AddDocument(Database::Mail, {{"Form", Value::Text("Appointment")}, {"Subject", Value::Text("Review")},
                                       {"StartDateTime", Value::Date(june19 + 1)}});
    store.AddDocument(Database::Mail, {{"Form", Value::Text("Task")}, {"Subject", Value::Text("File taxes")},
                                       {"DueState", Value::Number(1)}});
    store.AddDocument(Database::Mail, {{"Form", Value::Text("Memo")}, {"Subject", Value::Text("Lunch?")},
                                       {"From", Value::Text("jane@example.com")}, {"Body", Value::Rich("Noon")}},
                      {"($Inbox)"});
    store.AddDocument(Database::Mail, {{"Form", Value::Text("Memo")}, {"Subject", Value::Text("Minutes")},
                                       {"SendTo", Value::Text("john@example.com")}});
  }

  out.Step("The synchronisation service loads Pimlark.dll and opens the Notes session");
  notesemu::RegisterNotesServer();
  notessync::SyncClient client;
  std::string error;
  if (!client.Load("Pimlark.dll", error) || !client.Open(error)) {
    out.Say("failed: " + error);
    return false;
  }
  out.Say("session: " + client.SessionText());
  for (const auto& s : client.Stores())
    if (s.served) out.Sayf("%-9s %u objects", s.name, s.count);

  const std::string folder = dir + "/sync";
  std::vector<notessync::Change> changes;
  bool full = false;
  out.Step("First synchronisation of the contacts: every contact counts as changed");
  if (client.Cycle(OSIF_STORE_PB, folder, changes, full) != OSIF_OK || changes.size() != 3) return false;
  PrintChanges(out, changes, names);
  for (tOSIF_STOREID s : {OSIF_STORE_CAL, OSIF_STORE_MSG_IN, OSIF_STORE_MSG_SENT}) {
    std::vector<notessync::Change> others;
    if (client.Cycle(s, folder, others, full) != OSIF_OK) return false;
    out.Sayf("%s: %zu changes on the first cycle", notessync::StoreName(s), others.size());
  }

  out.Step("In Notes, John Doe gets a new title and Edgar Poe is deleted");
  Sleep(5000);  // later than the snapshot the last cycle wrote
  std::string john, edgar;
  for (const auto& [id, name] : names) {
    if (name == "John Doe") john = id;
    if (name == "Edgar Poe") edgar = id;
  }
  {
    notesemu::NotesStore store;
    store.UpdateDocument(john, {{"JobTitle", Value::Text("Captain")}});
    store.DeleteDocument(edgar);
  }

  out.Step("The next synchronisation reports exactly those two changes");
  changes.clear();
  if (client.Cycle(OSIF_STORE_PB, folder, changes, full) != OSIF_OK) return false;
  PrintChanges(out, changes, names);
  const bool exact = changes.size() == 2 && changes[0].kind == 'M' && changes[0].id == john &&
                     changes[1].kind == 'H' && changes[1].id == edgar;

  out.Step("The edited contact as a vCard 2.1 document");
  size_t written = 0;
  client.Export(OSIF_STORE_PB, dir + "/export", nullptr, written);
  std::ifstream card(dir + "/export/" + john + ".vcf");
  for (std::string line; std::getline(card, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.Say(line);
  }
  std::filesystem::remove_all(dir);
  return exact;
}
