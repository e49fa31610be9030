// The Notes substitute: databases, views and documents kept in SQLite, and
// the automation objects that answer the Notes dispatch identifiers
// (stackapi/notes) as "Lotus.NotesSession".
//
// The data file is $SUITE_NOTES_DATA, or $XDG_DATA_HOME/suite/notes.db
// (each test has its own XDG_DATA_HOME).  Three databases live in it: the
// address book (view "Contacts"), the user's mail database (views
// "($Inbox)", "($Sent)", "($Calendar)", "($ToDo)", "($Trash)") and the
// router's "mail.box" (view "Mail").  Views list their documents in the
// order they were first saved.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oleauto.h"

namespace notesemu {

enum class Database { AddressBook = 0, Mail = 1, MailBox = 2 };

// An item's value: a list of texts, numbers or dates, or rich text (one
// text whose paragraphs end in CR LF).
struct Value {
  enum class Kind { Text = 0, Number = 1, Date = 2, RichText = 3 };
  Kind kind = Kind::Text;
  std::vector<std::string> texts;
  std::vector<double> numbers;  // numbers, or OLE dates in local time

  static Value Text(std::string text) { return {Kind::Text, {std::move(text)}, {}}; }
  static Value Texts(std::vector<std::string> texts) { return {Kind::Text, std::move(texts), {}}; }
  static Value Number(double n) { return {Kind::Number, {}, {n}}; }
  static Value Date(double oleDate) { return {Kind::Date, {}, {oleDate}}; }
  static Value Rich(std::string text) { return {Kind::RichText, {std::move(text)}, {}}; }
  bool operator==(const Value&) const = default;
};
using Items = std::vector<std::pair<std::string, Value>>;

// Direct access to the data file, for tests, tools and demos: what a user
// does in the Notes client.
class NotesStore {
 public:
  static std::string DefaultPath();
  explicit NotesStore(const std::string& path = DefaultPath());
  ~NotesStore();
  NotesStore(const NotesStore&) = delete;
  NotesStore& operator=(const NotesStore&) = delete;

  // Creates and saves a document; returns its universal id.  `folders` puts
  // it into folders such as "($Inbox)".
  std::string AddDocument(Database db, const Items& items, const std::vector<std::string>& folders = {});
  // Replaces items of a saved document and saves it (its last-modified
  // time advances).  False when there is no such document.
  bool UpdateDocument(const std::string& unid, const Items& items);
  bool DeleteDocument(const std::string& unid);
  bool Exists(const std::string& unid);
  std::optional<Value> GetItem(const std::string& unid, const std::string& name);
  std::vector<std::string> ItemNames(const std::string& unid);
  std::optional<double> LastModified(const std::string& unid);
  std::vector<std::string> View(Database db, const std::string& view);

 private:
  struct Impl;
  Impl* impl_;
};

// OLE date (local time) of the current system time, to the hundredth of a
// second as Notes keeps it.
double NowOleDate();

// "Lotus.NotesSession" in the process's class registry, or not.
void RegisterNotesServer();
void UnregisterNotesServer();
extern const CLSID CLSID_NotesSession;

// Settings of the emulated installation (process-wide).
void SetUserName(const std::string& name);  // the session's user name text
void SetPassword(const std::string& password);
// A view that the database does not have from now on (or has again).
void SetViewMissing(Database db, const std::string& view, bool missing);

// Failures injected into the automation objects, per object kind and
// dispatch identifier.
enum class ObjectKind { Session, Directory, Database, View, EntryCollection, Document, Item, RichTextItem };
enum class FailureKind {
  DispatchException,   // DISP_E_EXCEPTION with source, description and code
  FailedStatus,        // Invoke returns `status`
  WrongType,           // the call works but returns text where another type belongs
  FrameworkException,  // the class library throws (a CNotSupportedException)
  Foreign,             // something else is thrown
};
struct Failure {
  FailureKind kind = FailureKind::DispatchException;
  std::string source;
  std::string description;
  WORD code = 0;
  HRESULT status = (HRESULT)0x80004005L;
  int skip = 0;    // calls that still succeed first
  int times = -1;  // failing calls after those (-1: all)
};
void InjectFailure(ObjectKind object, DISPID id, const Failure& failure);
void ClearFailures();

// Automation objects alive now (leak checks).
long LiveObjects();

}  // namespace notesemu
