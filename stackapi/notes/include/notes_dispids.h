// The Notes automation interface as the object store library calls it:
// late-bound dispatch identifiers of the session, database directory,
// database, view, entry collection, document, item and rich-text item
// objects.  Declarations only; emulator/notes answers them.
#pragma once

#include "oleauto.h"

namespace notes::dispid {

// Session ("Lotus.NotesSession").
constexpr DISPID kSessionInitialize = 0x60020025;      // method (password)
constexpr DISPID kSessionGetDbDirectory = 0x60020022;  // method (server) -> directory
constexpr DISPID kSessionAddressBooks = 0x60020000;    // get -> array of databases
constexpr DISPID kSessionGetDatabase = 0x60020021;     // method (server, file, create) -> database
constexpr DISPID kSessionUserName = 0x6002000F;        // get -> text

// Database directory.
constexpr DISPID kDirectoryOpenMailDatabase = 0x60020007;  // method -> database

// Database.
constexpr DISPID kDatabaseOpen = 0x6002003C;            // method
constexpr DISPID kDatabaseGetView = 0x6002003A;         // method (name) -> view or nothing
constexpr DISPID kDatabaseCreateDocument = 0x6002002A;  // method -> document

// View and entry collection.
constexpr DISPID kViewAllEntries = 0x60020001;        // get -> entry collection
constexpr DISPID kViewGetFirstDocument = 0x6002002D;  // method -> document or nothing
constexpr DISPID kViewGetNextDocument = 0x6002002F;   // method (document) -> document or nothing
constexpr DISPID kEntryCollectionCount = 0x60020000;  // get -> 32-bit count

// Document.
constexpr DISPID kDocumentUniversalId = 0;                 // get (default property) -> text
constexpr DISPID kDocumentLastModified = 0x60020016;       // get -> date
constexpr DISPID kDocumentGetItemValue = 0x60020032;       // method (name) -> array of values
constexpr DISPID kDocumentHasItem = 0x60020033;            // method (name) -> boolean
constexpr DISPID kDocumentRemoveItem = 0x60020038;         // method (name)
constexpr DISPID kDocumentReplaceItemValue = 0x6002003A;   // method (name, value) -> item
constexpr DISPID kDocumentCreateRichTextItem = 0x6002002E; // method (name) -> rich-text item
constexpr DISPID kDocumentGetFirstItem = 0x60020031;       // method (name) -> item
constexpr DISPID kDocumentPutInFolder = 0x60020035;        // method (folder, create)
constexpr DISPID kDocumentRemove = 0x60020036;             // method (force) -> boolean
constexpr DISPID kDocumentSave = 0x6002003B;               // method (force, response, read) -> boolean

// Item and rich-text item.
constexpr DISPID kItemAppendToTextList = 0x6002001B;  // method (value)
constexpr DISPID kItemText = 0x60020015;              // get -> text
constexpr DISPID kRichTextAppendText = 0x60030008;    // method (wide text)

}  // namespace notes::dispid
