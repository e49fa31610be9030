// The synchronisation driver: module loading, store listing, export,
// import and the change-log cycle.
#include "sync_client.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "anchor_journal.h"
#include "vobject_text.h"
#include "whole_file.h"

namespace notessync {

namespace {

const char* const kStoreNames[] = {"pb", "cal", "note", "msg-in", "msg-sent", "msg-out"};

std::string RecordText(RecordBuffer& record) {
  switch (record.Store()) {
    case OSIF_STORE_PB: return ContactToVCard(record.Contact());
    case OSIF_STORE_CAL: return CalendarToVCalendar(record.Calendar());
    default: return MessageToVMessage(record.Message());
  }
}

std::u16string Wide(const std::string& text) {
  std::u16string out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}


}  // namespace

bool StoreFromName(const std::string& name, tOSIF_STOREID& store) {
  for (tOSIF_STOREID s = 0; s < 6; ++s)
    if (name == kStoreNames[s]) {
      store = s;
      return true;
    }
  return false;
}

const char* StoreName(tOSIF_STOREID store) { return store < 6 ? kStoreNames[store] : "unknown"; }

const char* ResultText(UINT32 result) {
  switch (result) {
    case OSIF_OK: return "ok";
    case OSIF_ERR_FILE: return "a file could not be read or written";
    case OSIF_ERR_NO_MORE: return "no more objects";
    case OSIF_ERR_END_OF_LOG: return "end of the change log";
    case OSIF_ERR_NOT_FOUND: return "no such object";
    case OSIF_ERR_LOG_OPEN: return "the change log could not be opened";
    case OSIF_ERR_NO_LOG: return "the change log is not open";
    case OSIF_ERR_LOG_GAP: return "the change log no longer reaches back to the anchor";
    case OSIF_ERR_NOTES: return "Notes failed";
    case OSIF_ERR_NOT_OPEN: return "no Notes session";
    case OSIF_ERR_UNSUPPORTED: return "the store is not served";
    case OSIF_ERR_BAD_LOG_LINE: return "a change-log line does not parse";
    default: return "unknown result";
  }
}

bool SyncClient::Load(const std::string& module, std::string& error) {
  module_ = LoadLibraryA(module.c_str());
  if (!module_) {
    error = "cannot load " + module;
    return false;
  }
  auto load = reinterpret_cast<tOSIF_LoadInterface>(GetProcAddress(module_, "OSIF_LoadInterface"));
  if (!load) {
    error = module + " has no OSIF_LoadInterface";
    return false;
  }
  load(&osif_);
  return true;
}

SyncClient::~SyncClient() {
  if (osif_.NOTES_Close) osif_.NOTES_Close();
}

bool SyncClient::Open(std::string& error) {
  if (!osif_.NOTES_IsAvailable()) {
    error = "Lotus Notes is not available";
    return false;
  }
  osif_.NOTES_Open(0);
  char text[OSIF_SESSION_TEXT_SIZE];
  if (osif_.NOTES_GetSessionText(text) == OSIF_ERR_NOT_OPEN) {
    error = "the Notes session could not be opened";
    return false;
  }
  return true;
}

std::string SyncClient::SessionText() {
  char text[OSIF_SESSION_TEXT_SIZE] = {};
  osif_.NOTES_GetSessionText(text);
  return text;
}

std::vector<StoreInfo> SyncClient::Stores() {
  std::vector<StoreInfo> out;
  for (tOSIF_STOREID s = 0; s < 6; ++s) {
    StoreInfo info{s, StoreName(s), osif_.NOTES_IsStoreSupported(s) == 1, 0, 0};
    if (info.served) info.result = osif_.NOTES_GetObjectCount(s, &info.count);
    out.push_back(info);
  }
  return out;
}

UINT32 SyncClient::Export(tOSIF_STOREID store, const std::string& folder,
                          const std::function<void(size_t, size_t)>& progress, size_t& written) {
  written = 0;
  UINT32 total = 0;
  if (const UINT32 r = osif_.NOTES_GetObjectCount(store, &total); r != OSIF_OK) return r;
  std::filesystem::create_directories(folder);
  RecordBuffer record(store);
  UINT32 r = osif_.NOTES_GetFirstObject(store, record.Object());
  for (; r == OSIF_OK; r = osif_.NOTES_GetNextObject(store, record.Object())) {
    const tOSIF_Object& header = *record.Object();
    std::string error;
    if (!WriteWholeFile((std::filesystem::path(folder) / (std::string(header.id) + "." + FileExtension(store))).string(),
                        RecordText(record), error))
      return OSIF_ERR_FILE;
    ++written;
    if (progress) progress(written, total);
    record.Clear();
  }
  return r == OSIF_ERR_NO_MORE ? OSIF_OK : r;
}

std::vector<SyncClient::Imported> SyncClient::Import(tOSIF_STOREID store, const std::vector<std::string>& files) {
  std::vector<Imported> out;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      out.push_back({file, 0, false, {}, OSIF_ERR_FILE, "cannot read the file"});
      continue;
    }
    // Every document is checked whole before any is stored, so a refused
    // one leaves nothing behind.
    for (ReadDocument& document : ReadDocuments(store, text.str())) {
      Imported result{file, document.line, false, {}, OSIF_OK, document.error};
      if (!document.record) {
        result.result = OSIF_ERR_FILE;
        out.push_back(result);
        continue;
      }
      RecordBuffer& record = *document.record;
      tOSIF_ObjectId id = {};
      if (osif_.NOTES_FindObject(store, record.Object(), id)) {
        result.id = id;
        result.result = osif_.NOTES_ModifyObject(store, id, record.Object(), nullptr);
      } else {
        result.added = true;
        result.result = osif_.NOTES_AddObject(store, record.Object(), id, nullptr);
        result.id = id;
      }
      out.push_back(result);
    }
  }
  return out;
}

UINT32 SyncClient::Cycle(tOSIF_STOREID store, const std::string& folder, std::vector<Change>& changes,
                         bool& fullSync, std::string& error) {
  fullSync = false;
  std::filesystem::create_directories(folder);
  AnchorJournal journal(folder, StoreName(store));
  tOSIF_Anchor anchor{};
  if (!journal.Recover(anchor, error)) return OSIF_ERR_FILE;
  const std::u16string wide = Wide(folder);
  if (const UINT32 r = osif_.notes_UpdateChangeLog(store, wide.c_str()); r != OSIF_OK) return r;
  tOSIF_ClEntry entry;
  UINT32 r = osif_.NOTES_GetFirstChange(store, &anchor, &entry);
  if (r == OSIF_ERR_LOG_GAP) {
    // The lines after the anchor are gone: everything counts as changed.
    fullSync = true;
    tOSIF_ObjectId id;
    for (UINT32 w = osif_.NOTES_GetFirstId(store, id); w == OSIF_OK; w = osif_.NOTES_GetNextId(store, id))
      changes.push_back({'M', 0, "", id});
    r = OSIF_ERR_END_OF_LOG;
  }
  for (; r == OSIF_OK; r = osif_.NOTES_GetNextChange(store, &entry))
    changes.push_back({entry.kind == 'D' ? 'H' : entry.kind, entry.number, entry.timestamp, entry.id});
  if (r != OSIF_ERR_END_OF_LOG) {
    osif_.NOTES_CloseChangeLog(store);
    return r;
  }
  tOSIF_Anchor latest{};
  if (const UINT32 a = osif_.NOTES_GetAnchor(store, &latest); a != OSIF_OK) return a;
  // Closing purges the log and rewrites the snapshot; the anchor moves with
  // them in one step, or not at all.
  if (!journal.Begin(anchor, latest, error)) {
    osif_.NOTES_CloseChangeLog(store);
    return OSIF_ERR_FILE;
  }
  if (const UINT32 c = osif_.NOTES_CloseChangeLog(store); c != OSIF_OK) {
    std::string ignored;
    journal.Recover(anchor, ignored);
    return c;
  }
  return journal.Commit(latest, error) ? OSIF_OK : OSIF_ERR_FILE;
}

}  // namespace notessync
