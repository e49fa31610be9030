// The per-store change log and object snapshot, anchors and the change
// walk.
#pragma once

#include <string>

#include "afxdisp.h"
#include "osif.h"

namespace osif {

// Appends one line for a change the library made (add, modify: "M";
// delete: "H") and advances the caller's anchor: 0, 1 when the line could
// not be written, 12 (anchor zeroed) when the store has no open log.
UINT32 LogChange(tOSIF_STOREID store, char kind, const std::string& id, const COleDateTime& when,
                 tpOSIF_Anchor anchor);

std::u16string ChangeLogPath(tOSIF_STOREID store);
std::u16string SnapshotPath(tOSIF_STOREID store);
bool ChangeLogOpen(tOSIF_STOREID store);

}  // namespace osif

// Reads one change-log line into `entry` (zeroed first): 0, 5 at the end,
// 1 on a read error, 19 for a line that does not parse.
UINT32 OSIF_ReadClEntry(FILE* file, tpOSIF_ClEntry entry);
// Keeps the last 250 lines of the log: 0, or 1 when it could not be read
// or rewritten (the log is then as it was).
UINT32 OSIF_CLPurge(const std::u16string& logPath, const std::u16string& folderPath);
