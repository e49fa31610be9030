// The three conversions between Notes documents and object records:
// contacts, calendar entries and to-dos, messages.  Each throws on Notes
// failures (the caller's failure boundary reports them).
#pragma once

#include <string>
#include <vector>

#include "notes_session.h"
#include "osif.h"

namespace osif {

void ReadContact(COleDispatchDriver& doc, tOSIF_Contact& record);
void WriteContact(COleDispatchDriver& doc, const tOSIF_Contact& record);
// The first person in "Contacts" whose N matches the record's.
bool FindContact(const tOSIF_Contact& record, std::string& id);

void ReadCalendarEntry(COleDispatchDriver& doc, tOSIF_Calendar& record);
void ReadToDo(COleDispatchDriver& doc, tOSIF_Calendar& record);
// As an appointment for entry kind 1, as a task otherwise.
void WriteCalendarItem(COleDispatchDriver& doc, const tOSIF_Calendar& record);
bool FindCalendarItem(const tOSIF_Calendar& record, std::string& id);

// `store` decides the folder text.
void ReadMessage(COleDispatchDriver& doc, tOSIF_Message& record, tOSIF_STOREID store);
void WriteMessage(COleDispatchDriver& doc, const tOSIF_Message& record);
bool FindMessage(tOSIF_STOREID store, const tOSIF_Message& record, std::string& id);
// The text steps of the message conversion, on text alone.  A Notes body
// as the record carries it: "END:VBODY" cannot end it early, lines end in a
// line feed.
std::string RecordBody(const std::string& notesText);
// A record body (null: empty) as the rich-text appends that write it:
// every line break a CR, at most kBodyPiece characters a piece, never cut
// inside a character.
std::vector<std::string> NotesBodyPieces(const char* recordBody);
// The first "|" entry of an originator or recipient list (after its
// leading character), at most `capacity` - 1 characters; "" for an empty
// list.
std::string FirstListEntry(const char* list, size_t capacity);

// Walks a view from its first document; `visit` returns true to stop.
void WalkView(COleDispatchDriver& view, const std::function<bool(COleDispatchDriver& doc)>& visit);
// The same for a folder's view; throws MissingView when it is not there.
void WalkFolder(int folderType, const std::function<bool(COleDispatchDriver& doc)>& visit);

}  // namespace osif
