// The library's fixed values in one place: trace channel, verbosity, store
// short names, Notes folder types and names, the no-date value.
#pragma once

#include <cstdint>

#include "osif.h"

namespace osif {

// Trace channel.
constexpr uint16_t kTracePort = 37926;
constexpr const char* kTraceAddress = "127.0.0.1";
constexpr size_t kTraceBufferSize = 992;  // a line holds at most 991 characters
constexpr size_t kTraceHeaderSize = 8;
constexpr int kVerbosity = 9;
constexpr int kLevelError = 1;
constexpr int kLevelProgress = 4;

// The Notes automation class.
constexpr const char* kNotesProgId = "Lotus.NotesSession";

// Folder types and their views.
enum FolderType : int {
  kFolderInbox = 0,
  kFolderSent = 1,
  kFolderToDo = 2,
  kFolderToDoByCategory = 3,
  kFolderToDoByStatus = 4,
  kFolderCalendar = 5,
  kFolderMeetings = 6,
  kFolderTrash = 7,
  kFolderMail = 8,
  kFolderContacts = 9,
};
constexpr const char* kFolderNames[] = {"($Inbox)",  "($Sent)",  "($ToDo)", "(To do's\\By Category)",
                                        "(To do's\\By Status)", "($Calendar)", "($Meetings)", "($Trash)",
                                        "Mail",      "Contacts"};

constexpr uint32_t kStoreCount = 6;  // stores 0 to 5 have change-log state
const char* StoreShortName(tOSIF_STOREID store);
bool IsServedStore(tOSIF_STOREID store);

// The OLE date that stands for "no date": 4501-01-01 00:00:00.
constexpr double kNoDate = 949998.0;

// Body text goes into rich text in pieces of this many characters.
constexpr size_t kBodyPiece = 16384;

// Change log.
constexpr size_t kLogLineLimit = 511;
constexpr int kLogKeepLines = 250;
constexpr size_t kFolderPathLimit = 259;

}  // namespace osif
