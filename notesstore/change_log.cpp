// Change logs: updating from Notes against the snapshot, logging the
// library's own changes, anchors, the change walk, closing and purging.
#include "change_log.h"

#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "conversions.h"
#include "date_encoding.h"
#include "escaped_text.h"
#include "failure_boundary.h"
#include "file_ops.h"
#include "notes_dispids.h"
#include "notes_session.h"
#include "osif_operations.h"
#include "trace_channel.h"

namespace osif {

namespace {

using namespace notes::dispid;

// Which lines of the log have a later line with the same identifier, as a
// look-ahead from each line would find them: a look-ahead ends at a line
// that cannot be read.  Built in one pass, so a whole walk is linear.
struct WalkIndex {
  std::vector<bool> superseded;
};

struct StoreLog {
  FILE* file = nullptr;
  std::u16string folder;
  std::unique_ptr<WalkIndex> index;  // valid while nothing is appended
  size_t line = 0;                   // the walk's next line number
};

StoreLog g_Logs[kStoreCount];

std::u16string FilePath(tOSIF_STOREID store, const char* kind) {
  std::u16string path = g_Logs[store].folder;
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  std::string name = std::string("notes_") + StoreShortName(store) + "_" + kind + ".log";
  return path + std::u16string(name.begin(), name.end());
}

void CloseLog(tOSIF_STOREID store) {
  StoreLog& log = g_Logs[store];
  if (log.file) files::Close(log.file, ChangeLogPath(store));
  log.file = nullptr;
  log.index.reset();
  log.line = 0;
}

std::string LogLine(char kind, UINT32 number, const std::string& timestamp, const std::string& id) {
  char text[16 + 12 + 20 + OSIF_ID_SIZE];
  std::snprintf(text, sizeof text, "%c:%u:%s:%s\n", kind, number, timestamp.c_str(), id.c_str());
  return text;
}

bool AppendLine(tOSIF_STOREID store, char kind, UINT32 number, const std::string& timestamp, const std::string& id) {
  StoreLog& log = g_Logs[store];
  log.index.reset();  // the walk's look-ahead would see this line
  return files::Write(log.file, ChangeLogPath(store), LogLine(kind, number, timestamp, id));
}

// The number and timestamp of the last readable line (0 and "" for an
// empty log).  A line that cannot be parsed is passed over, so that new
// lines never repeat a number.
void LastAnchor(FILE* file, tOSIF_Anchor& anchor) {
  std::memset(&anchor, 0, sizeof anchor);
  std::rewind(file);
  tOSIF_ClEntry entry;
  for (;;) {
    const UINT32 r = OSIF_ReadClEntry(file, &entry);
    if (r == OSIF_OK) {
      anchor.number = entry.number;
      CopyField(anchor.timestamp, sizeof anchor.timestamp, entry.timestamp);
    } else if (r != OSIF_ERR_BAD_LOG_LINE) {
      break;
    }
  }
  std::clearerr(file);
}

std::unique_ptr<WalkIndex> BuildIndex(FILE* file) {
  std::rewind(file);
  std::vector<std::string> ids;
  std::vector<bool> readable;
  tOSIF_ClEntry entry;
  for (;;) {
    const UINT32 r = OSIF_ReadClEntry(file, &entry);
    if (r == OSIF_ERR_END_OF_LOG || r == OSIF_ERR_FILE) break;
    readable.push_back(r == OSIF_OK);
    ids.emplace_back(r == OSIF_OK ? entry.id : "");
  }
  auto index = std::make_unique<WalkIndex>();
  index->superseded.assign(ids.size(), false);
  std::unordered_set<std::string> later;
  for (size_t i = ids.size(); i-- > 0;) {
    if (!readable[i]) {
      later.clear();
      continue;
    }
    index->superseded[i] = !later.insert(ids[i]).second;
  }
  std::clearerr(file);
  std::rewind(file);
  return index;
}

// Without an index (a walk that did not start with a first-change call):
// look ahead from the file position and come back.
bool LaterLineHasId(FILE* file, const char* id) {
  const long position = std::ftell(file);
  tOSIF_ClEntry later;
  bool found = false;
  while (OSIF_ReadClEntry(file, &later) == OSIF_OK)
    if (std::strcmp(later.id, id) == 0) {
      found = true;
      break;
    }
  std::clearerr(file);
  std::fseek(file, position, SEEK_SET);
  return found;
}

bool Superseded(StoreLog& log, const tOSIF_ClEntry& entry) {
  const size_t line = log.line++;
  if (log.index) return line < log.index->superseded.size() && log.index->superseded[line];
  return LaterLineHasId(log.file, entry.id);
}

UINT32 CheckWalk(tOSIF_STOREID store) {
  if (store >= kStoreCount || store == OSIF_STORE_NOTE) return OSIF_ERR_UNSUPPORTED;
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  if (!g_Logs[store].file) return OSIF_ERR_NO_LOG;
  return OSIF_OK;
}

UINT32 notes_GetModifiedEntries(tOSIF_STOREID store, int folderType, const COleDateTime& since, UINT32& number) {
  bool missing = false, written = true;
  const bool ok = Guarded([&] {
    COleDispatchDriver view = notes_GetDefaultFolder(folderType);
    if (!view.m_lpDispatch) {
      osif_Log("OSIF:  notes_GetModifiedEntries - Default folder '%s' not found", kFolderNames[folderType]);
      missing = true;
      return;
    }
    WalkView(view, [&](COleDispatchDriver& doc) {
      const COleDateTime modified = LastModified(doc);
      if (modified.m_dt > since.m_dt) {
        written = AppendLine(store, 'M', number + 1, osif_DateToText(modified, DateText::kUtcTimestamp),
                             DocumentId(doc));
        if (written) ++number;
      }
      return !written;
    });
  });
  if (!ok || missing) {
    osif_Log("OSIF:  Error in 'notes_GetModifiedEntries'");
    osif_Log("         folder type:   %d", folderType);
    return OSIF_ERR_NOTES;
  }
  return written ? OSIF_OK : OSIF_ERR_FILE;
}

UINT32 notes_GetCurrentEntryList(int folderType, std::vector<std::string>& list) {
  bool missing = false;
  const bool ok = Guarded([&] {
    COleDispatchDriver view = notes_GetDefaultFolder(folderType);
    if (!view.m_lpDispatch) {
      osif_Log("OSIF:  notes_GetCurrentEntryList - Default folder '%s' not found", kFolderNames[folderType]);
      missing = true;
      return;
    }
    WalkView(view, [&](COleDispatchDriver& doc) {
      list.push_back(DocumentId(doc));
      return false;
    });
  });
  if (!ok || missing) {
    osif_Log("OSIF:  Error in 'notes_GetCurrentEntryList'");
    osif_Log("         folder type:   %d", folderType);
    return OSIF_ERR_NOTES;
  }
  return OSIF_OK;
}

UINT32 CurrentEntries(tOSIF_STOREID store, std::vector<std::string>& list) {
  for (int type : StoreFolders(store))
    if (const UINT32 r = notes_GetCurrentEntryList(type, list); r != OSIF_OK) return r;
  return OSIF_OK;
}

}  // namespace

std::u16string ChangeLogPath(tOSIF_STOREID store) { return FilePath(store, "change"); }
std::u16string SnapshotPath(tOSIF_STOREID store) { return FilePath(store, "object"); }
bool ChangeLogOpen(tOSIF_STOREID store) { return store < kStoreCount && g_Logs[store].file; }

UINT32 LogChange(tOSIF_STOREID store, char kind, const std::string& id, const COleDateTime& when,
                 tpOSIF_Anchor anchor) {
  if (!ChangeLogOpen(store)) {
    std::memset(anchor, 0, sizeof *anchor);
    return OSIF_ERR_NO_LOG;
  }
  LastAnchor(g_Logs[store].file, *anchor);
  anchor->number += 1;
  CopyField(anchor->timestamp, sizeof anchor->timestamp, osif_DateToText(when, DateText::kUtcTimestamp));
  return AppendLine(store, kind, anchor->number, anchor->timestamp, id) &&
                 files::Sync(g_Logs[store].file, ChangeLogPath(store))
             ? OSIF_OK
             : OSIF_ERR_FILE;
}

}  // namespace osif

using namespace osif;

UINT32 OSIF_ReadClEntry(FILE* file, tpOSIF_ClEntry entry) {
  std::memset(entry, 0, sizeof *entry);
  std::string line;
  const int r = files::ReadLine(file, line);
  if (r == 5) return OSIF_ERR_END_OF_LOG;
  if (r != 0) {
    osif_Log("OSIF:  OSIF_ReadClEntry - error reading Change Log file");
    return OSIF_ERR_FILE;
  }
  char kind[kLogLineLimit + 1], number[kLogLineLimit + 1], timestamp[kLogLineLimit + 1], id[kLogLineLimit + 1];
  const char* p = line.c_str();
  char* fields[] = {kind, number, timestamp, id};
  for (char* field : fields) {
    p = osif_CopyToken(field, sizeof kind, p, ":");
    if (*p == ':') ++p;
  }
  if (kind[0] != 'D' && kind[0] != 'H' && kind[0] != 'M') return OSIF_ERR_BAD_LOG_LINE;
  if (std::strlen(number) > 10 || std::strlen(timestamp) > 16 || std::strlen(id) > 255) return OSIF_ERR_BAD_LOG_LINE;
  entry->kind = kind[0];
  entry->number = static_cast<UINT32>(std::strtoul(number, nullptr, 10));
  std::strcpy(entry->timestamp, timestamp);
  std::strcpy(entry->id, id);
  return OSIF_OK;
}

UINT32 OSIF_CLPurge(const std::u16string& logPath, const std::u16string& folderPath) {
  FILE* log = files::Open(logPath, u"r");
  if (!log) {
    osif_Log("OSIF:  OSIF_CLPurge - Error opening change log");
    return OSIF_ERR_FILE;
  }
  // Whole lines, however long; the bytes are copied as they are.
  std::vector<std::string> lines;
  std::string current;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, log)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      current.push_back(buffer[i]);
      if (buffer[i] == '\n') lines.push_back(std::move(current)), current.clear();
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  if (std::ferror(log)) {
    files::Close(log, logPath);
    return OSIF_ERR_FILE;
  }
  files::Close(log, logPath);
  const int count = static_cast<int>(lines.size());
  if (count <= kLogKeepLines) return OSIF_OK;

  // The kept lines go to the scratch file, which then replaces the log in
  // one step: at every moment the log is either the old or the new one.
  const std::u16string temp = folderPath + u"\\temp_change.log";
  FILE* scratch = files::Open(temp, u"w");
  if (!scratch) {
    osif_Log("OSIF:  OSIF_CLPurge - Error opening temp file");
    return OSIF_OK;
  }
  bool ok = true;
  std::string kept;
  for (int i = count - kLogKeepLines; i < count; ++i) kept += lines[static_cast<size_t>(i)];
  ok = files::Write(scratch, temp, kept) && files::Sync(scratch, temp);
  ok = files::Close(scratch, temp) && ok;
  if (!ok || !files::Replace(temp, logPath)) {
    files::Remove(temp);
    return OSIF_ERR_FILE;
  }
  osif_LogAt(kLevelProgress, "OSIF:  OSIF_CLPurge - Purged %d entries from '%s'", count - kLogKeepLines,
             files::Display(logPath).c_str());
  return OSIF_OK;
}

extern "C" {

UINT32 notes_UpdateChangeLog(tOSIF_STOREID store, const WCHAR* folder) {
  if (const UINT32 r = RestartSession(); r != OSIF_OK) return r;
  if (!IsServedStore(store)) return OSIF_ERR_UNSUPPORTED;
  StoreLog& log = g_Logs[store];
  log.folder = folder ? std::u16string(folder) : std::u16string();
  if (log.folder.size() > kFolderPathLimit) log.folder.resize(kFolderPathLimit);
  CloseLog(store);
  log.file = files::Open(ChangeLogPath(store), u"a+");
  if (!log.file) return OSIF_ERR_LOG_OPEN;
  if (!files::DropTornTail(log.file, ChangeLogPath(store))) {
    CloseLog(store);
    return OSIF_ERR_LOG_OPEN;
  }

  FILE* snapshot = nullptr;
  COleDateTime since(0.0);  // no snapshot: every document counts as modified
  const std::u16string snapshotPath = SnapshotPath(store);
  if (files::Exists(snapshotPath)) snapshot = files::Open(snapshotPath, u"r");
  if (snapshot) {
    std::string first;
    if (files::ReadLine(snapshot, first) != 0) {
      osif_Log("OSIF:  notes_UpdateChangeLog - Couldn't read timestamp from Object Log file.");
      since = osif_NoDate();
    } else {
      since = osif_TextToDate(first.c_str(), true);
    }
  }
  tOSIF_Anchor last;
  LastAnchor(log.file, last);
  UINT32 number = last.number;

  UINT32 result = OSIF_OK;
  for (int type : StoreFolders(store))
    if (result == OSIF_OK) result = notes_GetModifiedEntries(store, type, since, number);
  std::vector<std::string> current;
  if (result == OSIF_OK) result = CurrentEntries(store, current);
  if (result != OSIF_OK) {
    CloseLog(store);
    if (snapshot) files::Close(snapshot, snapshotPath);
    return result;
  }
  if (snapshot) {
    const std::unordered_set<std::string> present(current.begin(), current.end());
    const std::string now = osif_DateToText(COleDateTime::GetCurrentTime(), DateText::kUtcTimestamp);
    std::string id;
    while (result == OSIF_OK && files::ReadLine(snapshot, id) == 0) {
      if (id.empty() || present.count(id)) continue;
      if (AppendLine(store, 'H', number + 1, now, id)) ++number;
      else result = OSIF_ERR_FILE;
    }
    files::Close(snapshot, snapshotPath);
  }
  if (result == OSIF_OK && !files::Sync(log.file, ChangeLogPath(store))) result = OSIF_ERR_FILE;
  return result;
}

UINT32 NOTES_CloseChangeLog(tOSIF_STOREID store) {
  if (!IsServedStore(store)) return OSIF_ERR_UNSUPPORTED;
  CloseLog(store);
  OSIF_CLPurge(ChangeLogPath(store), g_Logs[store].folder);
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  std::vector<std::string> current;
  if (const UINT32 r = CurrentEntries(store, current); r != OSIF_OK) return r;
  // One second ahead, so that what changed in this second is not reported
  // again by the next update.
  COleDateTime stamp(COleDateTime::GetCurrentTime().m_dt + 1.0 / 86400.0);
  std::string text = osif_DateToText(stamp, DateText::kUtcTimestamp) + "\n";
  for (const std::string& id : current) text += id + "\n";
  // Replaced whole: a snapshot cut short would hide changes from the next
  // update.
  const std::u16string path = SnapshotPath(store);
  return files::WriteWhole(path, path + u".new", text) ? OSIF_OK : OSIF_ERR_FILE;
}

UINT32 NOTES_GetAnchor(tOSIF_STOREID store, tpOSIF_Anchor anchor) {
  if (const UINT32 r = CheckWalk(store); r != OSIF_OK) return r;
  LastAnchor(g_Logs[store].file, *anchor);
  return OSIF_OK;
}

UINT32 NOTES_GetFirstChange(tOSIF_STOREID store, tpOSIF_Anchor anchor, tpOSIF_ClEntry entry) {
  if (const UINT32 r = CheckWalk(store); r != OSIF_OK) return r;
  StoreLog& log = g_Logs[store];
  const bool byTime = anchor->number == 0 && anchor->timestamp[0];
  COleDateTime since;
  if (byTime) since = osif_TextToDate(anchor->timestamp, true);
  log.index = BuildIndex(log.file);
  log.line = 0;
  bool haveFirst = false;
  UINT32 firstNumber = 0;
  for (;;) {
    const UINT32 r = OSIF_ReadClEntry(log.file, entry);
    if (r != OSIF_OK) {
      ++log.line;
      return r;
    }
    const bool selected =
        byTime ? osif_TextToDate(entry->timestamp, true).m_dt > since.m_dt : entry->number > anchor->number;
    if (!selected) {
      ++log.line;
      continue;
    }
    if (!byTime && !haveFirst) {
      haveFirst = true;
      firstNumber = entry->number;
    }
    if (Superseded(log, *entry)) continue;
    if (!byTime && firstNumber != anchor->number + 1) return OSIF_ERR_LOG_GAP;
    return OSIF_OK;
  }
}

UINT32 NOTES_GetNextChange(tOSIF_STOREID store, tpOSIF_ClEntry entry) {
  if (const UINT32 r = CheckWalk(store); r != OSIF_OK) return r;
  StoreLog& log = g_Logs[store];
  for (;;) {
    const UINT32 r = OSIF_ReadClEntry(log.file, entry);
    if (r != OSIF_OK) return r;
    if (!Superseded(log, *entry)) return OSIF_OK;
  }
}

}  // extern "C"
