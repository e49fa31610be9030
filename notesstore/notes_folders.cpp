// Folder types to Notes views, stores to folders, and finding a document
// by its identifier.
#include <cstring>

#include "conversions.h"
#include "failure_boundary.h"
#include "notes_dispids.h"
#include "notes_session.h"
#include "trace_channel.h"

namespace osif {

using namespace notes::dispid;

COleDispatchDriver notes_GetDefaultFolder(int folderType) {
  COleDispatchDriver view;
  NotesObjects* n = Notes();
  COleDispatchDriver* database = nullptr;
  switch (folderType) {
    case kFolderInbox:
    case kFolderSent:
    case kFolderToDo:
    case kFolderCalendar:
    case kFolderTrash: database = n ? &n->mailDatabase : nullptr; break;
    case kFolderMail: database = n ? &n->mailBox : nullptr; break;
    case kFolderContacts: database = n ? &n->addressBook : nullptr; break;
    default:
      osif_Log("OSIF:  notes_GetDefaultFolder - Folder type '%s' not supported",
               folderType >= 0 && folderType <= kFolderContacts ? kFolderNames[folderType] : "");
      return view;
  }
  if (!database) return view;
  LPDISPATCH object = nullptr;
  database->InvokeHelper(kDatabaseGetView, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_BSTR, kFolderNames[folderType]);
  view.AttachDispatch(object);
  return view;
}

std::vector<int> StoreFolders(tOSIF_STOREID store) {
  switch (store) {
    case OSIF_STORE_PB: return {kFolderContacts};
    case OSIF_STORE_CAL: return {kFolderCalendar, kFolderToDo};
    case OSIF_STORE_MSG_IN: return {kFolderInbox};
    case OSIF_STORE_MSG_SENT: return {kFolderSent};
    case OSIF_STORE_MSG_OUT: return {kFolderMail};
    default: return {};
  }
}

Lookup notes_GetObjectByIdFromFolder(const char* id, int folderType, COleDispatchDriver& found) {
  found.ReleaseDispatch();
  bool missing = false;
  const bool ok = Guarded([&] {
    COleDispatchDriver view = notes_GetDefaultFolder(folderType);
    if (!view.m_lpDispatch) {
      osif_Log("OSIF:  notes_GetObjectByIdFromFolder - Default folder '%s' not found", kFolderNames[folderType]);
      missing = true;
      return;
    }
    WalkView(view, [&](COleDispatchDriver& doc) {
      if (std::strcmp(DocumentId(doc).c_str(), id) != 0) return false;
      found = doc;
      return true;
    });
  });
  if (!ok) {
    osif_Log("OSIF:  Error in 'notes_GetObjectByIdFromFolder'");
    osif_Log("         id:           %s", id);
    osif_Log("         folder type:  %d", folderType);
    found.ReleaseDispatch();
    return Lookup::Failed;
  }
  if (missing) return Lookup::Failed;
  return found.m_lpDispatch ? Lookup::Found : Lookup::NotFound;
}

Lookup FindInStore(tOSIF_STOREID store, const char* id, COleDispatchDriver& found, int* folderType) {
  for (int type : StoreFolders(store)) {
    const Lookup result = notes_GetObjectByIdFromFolder(id, type, found);
    if (result != Lookup::NotFound) {
      if (folderType) *folderType = type;
      return result;
    }
  }
  return Lookup::NotFound;
}

}  // namespace osif

namespace osif {

void WalkView(COleDispatchDriver& view, const std::function<bool(COleDispatchDriver& doc)>& visit) {
  LPDISPATCH object = nullptr;
  view.InvokeHelper(kViewGetFirstDocument, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_NONE);
  COleDispatchDriver doc(object);
  while (doc.m_lpDispatch) {
    if (visit(doc)) return;
    object = nullptr;
    view.InvokeHelper(kViewGetNextDocument, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_DISPATCH, doc.m_lpDispatch);
    doc.AttachDispatch(object);
  }
}

void WalkFolder(int folderType, const std::function<bool(COleDispatchDriver& doc)>& visit) {
  COleDispatchDriver view = notes_GetDefaultFolder(folderType);
  if (!view.m_lpDispatch) throw MissingView{};
  WalkView(view, visit);
}

}  // namespace osif
