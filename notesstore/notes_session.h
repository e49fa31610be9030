// The Notes session of the library: the automation objects it holds, the
// folder lookup, the shared enumeration cursor and lookup by identifier.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "afxdisp.h"
#include "comdef.h"
#include "osif.h"
#include "osif_constants.h"

namespace osif {

// The session with its databases, published together once all exist.
struct NotesObjects {
  COleDispatchDriver session;
  COleDispatchDriver directory;
  COleDispatchDriver mailDatabase;
  COleDispatchDriver addressBook;
  COleDispatchDriver mailBox;
};

// The published objects, or null when there is no session.
NotesObjects* Notes();
bool HaveSession();

// Builds the session (0) or fails (1) with the open lines.
UINT32 notes_open_thread_body();
// NOTES_Close: releases every Notes object, the cursor's included.
void ReleaseNotes();
// Restart before a change-log update: 0, 15 without a session, 14 when the
// new session cannot be built.
UINT32 RestartSession();

// The view of a folder type, or an empty driver (with the unsupported-type
// line for types that have no view here).  Throws on Notes failures.
COleDispatchDriver notes_GetDefaultFolder(int folderType);
// The folder types of a store: one, two for the calendar, none when the
// store is not served.
std::vector<int> StoreFolders(tOSIF_STOREID store);

// The shared cursor.  First/Next return false when there is no (further)
// document; they throw on failures, and on a missing view or a next-call
// without a view (kMissingView).
struct MissingView {};
bool CursorFirst(tOSIF_STOREID store);
bool CursorNext();
void CursorReset();
COleDispatchDriver& CursorDocument();
bool CursorInCalendarPhase();

// Finding a document by identifier (a walk of the folder's own view; the
// cursor is not touched).  A Notes failure or a missing view is Failed
// (logged), so that callers do not take it for "not found".
enum class Lookup { Found, NotFound, Failed };
Lookup notes_GetObjectByIdFromFolder(const char* id, int folderType, COleDispatchDriver& found);
// Store-level lookup; `folderType` tells where it was found.
Lookup FindInStore(tOSIF_STOREID store, const char* id, COleDispatchDriver& found, int* folderType = nullptr);

// Document access.
std::string DocumentId(COleDispatchDriver& doc);
_variant_t ItemValues(COleDispatchDriver& doc, const char* name);
// Element 0 of an item's values, as text ("" for a missing item).
std::string ItemText(COleDispatchDriver& doc, const char* name);
// All values of a text list.
std::vector<std::string> ItemTexts(COleDispatchDriver& doc, const char* name);
// Element 0 if it is a date.
bool ItemDate(COleDispatchDriver& doc, const char* name, COleDateTime& date);
// Element 0 if it is a number.
bool ItemNumber(COleDispatchDriver& doc, const char* name, double& number);
COleDateTime LastModified(COleDispatchDriver& doc);

void ReplaceItemText(COleDispatchDriver& doc, const char* name, const std::string& text);
void ReplaceItemDate(COleDispatchDriver& doc, const char* name, const COleDateTime& date);
void ReplaceItemNumber(COleDispatchDriver& doc, const char* name, double number);
// Writes `first` as the item and appends each of `more` to its text list.
void ReplaceItemTextList(COleDispatchDriver& doc, const char* name, const std::string& first,
                         const std::vector<std::string>& more);
bool HasItem(COleDispatchDriver& doc, const char* name);
void RemoveItem(COleDispatchDriver& doc, const char* name);
// Removes an existing item and writes `pieces` into a new rich-text item.
void WriteRichText(COleDispatchDriver& doc, const char* name, const std::vector<std::string>& pieces);
// Plain text of the first item of that name ("" when there is none).
std::string FirstItemText(COleDispatchDriver& doc, const char* name);
COleDispatchDriver CreateDocument(COleDispatchDriver& database);
void SaveDocument(COleDispatchDriver& doc);
void RemoveDocument(COleDispatchDriver& doc);
void PutInFolder(COleDispatchDriver& doc, const char* folder);

}  // namespace osif
