// Slots 0 to 14: the session, counting, the two walks, and fetching,
// deleting, modifying, adding and finding objects.
#include <cstring>

#include "change_log.h"
#include "conversions.h"
#include "escaped_text.h"
#include "failure_boundary.h"
#include "notes_dispids.h"
#include "notes_session.h"
#include "osif_operations.h"
#include "trace_channel.h"
#include "windows.h"

using namespace osif;

namespace {

using namespace notes::dispid;

// Runs a Notes body under the failure boundary: its result, or 14 after a
// failure or a missing view.
UINT32 Run(const std::function<UINT32()>& body) {
  UINT32 result = OSIF_ERR_NOTES;
  bool missing = false;
  const bool ok = Guarded([&] {
    try {
      result = body();
    } catch (const MissingView&) {
      missing = true;
    }
  });
  return ok && !missing ? result : OSIF_ERR_NOTES;
}

unsigned long Pointer(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

void StoreLines(const char* operation, tOSIF_STOREID store, const char* pointerLine, const void* pointer) {
  osif_Log("OSIF:  Error in '%s'", operation);
  osif_Log("         tOSIF_STOREID store_id:  %d", static_cast<int>(store));
  osif_Log(pointerLine, Pointer(pointer));
}

void FillRecord(tOSIF_STOREID store, COleDispatchDriver& doc, tpOSIF_Object record, bool calendarEntry) {
  switch (store) {
    case OSIF_STORE_PB: ReadContact(doc, *reinterpret_cast<tOSIF_Contact*>(record)); break;
    case OSIF_STORE_CAL:
      if (calendarEntry) ReadCalendarEntry(doc, *reinterpret_cast<tOSIF_Calendar*>(record));
      else ReadToDo(doc, *reinterpret_cast<tOSIF_Calendar*>(record));
      break;
    default: ReadMessage(doc, *reinterpret_cast<tOSIF_Message*>(record), store); break;
  }
}

void WriteRecord(tOSIF_STOREID store, COleDispatchDriver& doc, const tOSIF_Object* record) {
  switch (store) {
    case OSIF_STORE_PB: WriteContact(doc, *reinterpret_cast<const tOSIF_Contact*>(record)); break;
    case OSIF_STORE_CAL: WriteCalendarItem(doc, *reinterpret_cast<const tOSIF_Calendar*>(record)); break;
    default: WriteMessage(doc, *reinterpret_cast<const tOSIF_Message*>(record)); break;
  }
}

// A store-level lookup inside Run: 0 with the document, 6 or 14.
UINT32 FindDocument(tOSIF_STOREID store, const char* id, COleDispatchDriver& doc) {
  switch (FindInStore(store, id, doc)) {
    case Lookup::Found: return OSIF_OK;
    case Lookup::NotFound: return OSIF_ERR_NOT_FOUND;
    default: return OSIF_ERR_NOTES;
  }
}

void CopyId(tpOSIF_ObjectId out, const std::string& id) {
  if (out) CopyField(out, OSIF_ID_SIZE, id);
}

DWORD WINAPI notes_open_thread(LPVOID) { return notes_open_thread_body(); }

}  // namespace

extern "C" {

UINT32 NOTES_Open(UINT32 mode) {
  if (HaveSession()) return OSIF_OK;
  if (mode == 1) {
    HANDLE thread = CreateThread(nullptr, 0, notes_open_thread, nullptr, 0, nullptr);
    if (!thread) {
      osif_Log("OSIF:  NOTES_Open - unable to create thread to Open Lotus Notes");
      return OSIF_ERR_NOTES;
    }
    CloseHandle(thread);
    return OSIF_OK;
  }
  notes_open_thread_body();  // a failed open shows as later results of 15
  return OSIF_OK;
}

UINT32 NOTES_Close(void) {
  ReleaseNotes();
  return OSIF_OK;
}

UINT8 NOTES_IsStoreSupported(tOSIF_STOREID store) { return IsServedStore(store) ? 1 : 0; }

UINT8 NOTES_IsAvailable(void) {
  if (HaveSession()) return 1;
  COleDispatchDriver trial;
  return trial.CreateDispatch(kNotesProgId) ? 1 : 0;
}

UINT32 NOTES_GetSessionText(char* buffer) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  return Run([&] {
    std::string text;
    Notes()->session.GetProperty(kSessionUserName, VT_BSTR, &text);
    // All 25 bytes are written, the last always NUL.
    std::memset(buffer, 0, OSIF_SESSION_TEXT_SIZE);
    CopyField(buffer, OSIF_SESSION_TEXT_SIZE, text);
    return OSIF_OK;
  });
}

UINT32 NOTES_GetObjectCount(tOSIF_STOREID store, PUINT32 count) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  *count = 0;
  if (!IsServedStore(store)) return OSIF_ERR_UNSUPPORTED;
  const UINT32 result = Run([&] {
    for (int type : StoreFolders(store)) {
      COleDispatchDriver view = notes_GetDefaultFolder(type);
      if (!view.m_lpDispatch) throw MissingView{};
      LPDISPATCH object = nullptr;
      view.GetProperty(kViewAllEntries, VT_DISPATCH, &object);
      COleDispatchDriver entries(object);
      LONG n = 0;
      entries.GetProperty(kEntryCollectionCount, VT_I4, &n);
      *count += static_cast<UINT32>(n);
    }
    return OSIF_OK;
  });
  if (result == OSIF_ERR_NOTES) StoreLines("NOTES_GetObjectCount", store, "         PUINT32 pCount:          %#lx", count);
  return result;
}

static UINT32 IdWalk(tOSIF_STOREID store, tpOSIF_ObjectId id, bool first) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  id[0] = '\0';
  if (!IsServedStore(store)) return OSIF_ERR_UNSUPPORTED;
  std::string read;
  const UINT32 result = Run([&] {
    if (!(first ? CursorFirst(store) : CursorNext())) return OSIF_ERR_NO_MORE;
    read = DocumentId(CursorDocument());
    return OSIF_OK;
  });
  CopyId(id, read);
  if (result == OSIF_ERR_NOTES)
    StoreLines(first ? "NOTES_GetFirstId" : "NOTES_GetNextId", store, "         tpOSIF_ObjectId id:      %#lx", id);
  return result;
}

UINT32 NOTES_GetFirstId(tOSIF_STOREID store, tpOSIF_ObjectId id) { return IdWalk(store, id, true); }
UINT32 NOTES_GetNextId(tOSIF_STOREID store, tpOSIF_ObjectId id) { return IdWalk(store, id, false); }

static UINT32 ObjectWalk(tOSIF_STOREID store, tpOSIF_Object object, bool first) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  if (!IsServedStore(store)) return OSIF_ERR_UNSUPPORTED;
  const UINT32 result = Run([&] {
    if (!(first ? CursorFirst(store) : CursorNext())) return OSIF_ERR_NO_MORE;
    FillRecord(store, CursorDocument(), object, CursorInCalendarPhase());
    return OSIF_OK;
  });
  if (result == OSIF_ERR_NOTES)
    StoreLines(first ? "NOTES_GetFirstObject" : "NOTES_GetNextObject", store, "         tpOSIF_Object pObject:   %#lx",
               object);
  return result;
}

UINT32 NOTES_GetFirstObject(tOSIF_STOREID store, tpOSIF_Object object) { return ObjectWalk(store, object, true); }
UINT32 NOTES_GetNextObject(tOSIF_STOREID store, tpOSIF_Object object) { return ObjectWalk(store, object, false); }

UINT32 NOTES_GetObjectById(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Object object) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  if (!IsServedStore(store)) return OSIF_ERR_NOT_FOUND;
  const UINT32 result = Run([&] {
    COleDispatchDriver doc;
    if (const UINT32 r = FindDocument(store, id, doc); r != OSIF_OK) return r;
    FillRecord(store, doc, object, store == OSIF_STORE_CAL && ItemText(doc, "Form") != "Task");
    return OSIF_OK;
  });
  if (result == OSIF_ERR_NOTES) {
    osif_Log("OSIF:  Error in 'NOTES_GetObjectById'");
    osif_Log("         tOSIF_STOREID store_id:   %d", static_cast<int>(store));
    osif_Log("         tpOSIF_ObjectId id:       %s", id);
    osif_Log("         tpOSIF_Object pObject:    %#lx", Pointer(object));
  }
  return result;
}

UINT32 NOTES_DeleteObject(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Anchor anchor) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  if (!IsServedStore(store)) return OSIF_ERR_NOT_FOUND;
  UINT32 result = Run([&] {
    COleDispatchDriver doc;
    if (const UINT32 r = FindDocument(store, id, doc); r != OSIF_OK) return r;
    RemoveDocument(doc);
    return OSIF_OK;
  });
  if (result == OSIF_OK && anchor) result = LogChange(store, 'H', id, COleDateTime::GetCurrentTime(), anchor);
  if (result == OSIF_ERR_NOTES) {
    osif_Log("OSIF:  Error in 'NOTES_DeleteObject'");
    osif_Log("         tOSIF_STOREID store_id:   %d", static_cast<int>(store));
    osif_Log("         tpOSIF_ObjectId id:       %s", id);
    osif_Log("         tpOSIF_Anchor pAnchor:    %#lx", Pointer(anchor));
  }
  return result;
}

UINT32 NOTES_ModifyObject(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Object object, tpOSIF_Anchor anchor) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  if (!IsServedStore(store)) return OSIF_ERR_NOT_FOUND;
  COleDateTime modified;
  UINT32 result = Run([&] {
    COleDispatchDriver doc;
    if (const UINT32 r = FindDocument(store, id, doc); r != OSIF_OK) return r;
    WriteRecord(store, doc, object);
    SaveDocument(doc);
    modified = LastModified(doc);
    return OSIF_OK;
  });
  if (result == OSIF_OK && anchor) result = LogChange(store, 'M', id, modified, anchor);
  if (result == OSIF_ERR_NOTES) {
    osif_Log("OSIF:  Error in 'NOTES_ModifyObject'");
    osif_Log("         tOSIF_STOREID store_id:   %d", static_cast<int>(store));
    osif_Log("         tpOSIF_ObjectId id:       %s", id);
    osif_Log("         tpOSIF_Object pObject:    %#lx", Pointer(object));
    osif_Log("         tpOSIF_Anchor pAnchor:    %#lx", Pointer(anchor));
  }
  return result;
}

UINT32 NOTES_AddObject(tOSIF_STOREID store, tpOSIF_Object object, tpOSIF_ObjectId id, tpOSIF_Anchor anchor) {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  if (!IsServedStore(store)) return OSIF_ERR_UNSUPPORTED;
  std::string newId;
  COleDateTime modified;
  UINT32 result = Run([&] {
    NotesObjects& n = *Notes();
    COleDispatchDriver& database = store == OSIF_STORE_PB    ? n.addressBook
                                   : store == OSIF_STORE_MSG_OUT ? n.mailBox
                                                                 : n.mailDatabase;
    COleDispatchDriver doc = CreateDocument(database);
    WriteRecord(store, doc, object);
    if (store == OSIF_STORE_CAL) ReplaceItemText(doc, "ExcludeFromView", "D");
    if (store == OSIF_STORE_MSG_IN) ReplaceItemText(doc, "ExcludeFromView", "S");
    if (store == OSIF_STORE_MSG_SENT) ReplaceItemText(doc, "DeliveredDate", "");
    SaveDocument(doc);
    if (store == OSIF_STORE_MSG_IN && reinterpret_cast<const tOSIF_Message*>(object)->date[0])
      PutInFolder(doc, kFolderNames[kFolderInbox]);
    newId = DocumentId(doc);
    modified = LastModified(doc);
    return OSIF_OK;
  });
  if (result == OSIF_OK) {
    CopyId(id, newId);
    if (anchor) result = LogChange(store, 'M', newId, modified, anchor);
  }
  if (result == OSIF_ERR_NOTES) {
    osif_Log("OSIF:  Error in 'NOTES_AddObject'");
    osif_Log("         tOSIF_STOREID store_id:   %d", static_cast<int>(store));
    osif_Log("         tpOSIF_ObjectId id:       %#lx", Pointer(id));
    osif_Log("         tpOSIF_Object pObject:    %#lx", Pointer(object));
    osif_Log("         tpOSIF_Anchor pAnchor:    %#lx", Pointer(anchor));
  }
  return result;
}

UINT8 NOTES_FindObject(tOSIF_STOREID store, tpOSIF_Object object, tpOSIF_ObjectId id) {
  if (!HaveSession()) return 0;
  std::string match;
  bool found = false;
  const UINT32 result = Run([&] {
    switch (store) {
      case OSIF_STORE_PB: found = FindContact(*reinterpret_cast<const tOSIF_Contact*>(object), match); break;
      case OSIF_STORE_CAL: found = FindCalendarItem(*reinterpret_cast<const tOSIF_Calendar*>(object), match); break;
      case OSIF_STORE_MSG_IN:
      case OSIF_STORE_MSG_SENT:
      case OSIF_STORE_MSG_OUT:
        found = FindMessage(store, *reinterpret_cast<const tOSIF_Message*>(object), match);
        break;
      default: break;
    }
    return OSIF_OK;
  });
  if (result == OSIF_ERR_NOTES) {
    found = false;
    osif_Log("OSIF:  Error in 'NOTES_FindObject'");
    osif_Log("         tOSIF_STOREID store_id: %d", static_cast<int>(store));
    osif_Log("         tpOSIF_Object pObject:  %#lx", Pointer(object));
    osif_Log("         tpOSIF_ObjectId id:     %#lx", Pointer(id));
  }
  if (id) CopyId(id, found ? match : std::string());
  return found ? 1 : 0;
}

}  // extern "C"
