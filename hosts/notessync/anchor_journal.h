// The service's anchor for one store, kept in the synchronisation folder,
// and the one step in which the end of a cycle moves it together with the
// library's change log and snapshot.  Before the library rewrites those,
// the journal keeps links to the old ones and notes the new anchor as
// pending; once the new anchor is written the links go.  A cycle that
// finds an anchor still pending was cut short and puts the old files back,
// so every cycle starts from the state before a cycle or after it.
#pragma once

#include <string>

#include "osif.h"

namespace notessync {

class AnchorJournal {
 public:
  AnchorJournal(const std::string& folder, const char* storeName);

  // Undoes a cycle cut short, then reads the anchor (zero when there is
  // none).  False with `error`.
  bool Recover(tOSIF_Anchor& anchor, std::string& error);
  // Keeps the log and snapshot as they are and notes `next` as pending.
  bool Begin(const tOSIF_Anchor& current, const tOSIF_Anchor& next, std::string& error);
  // `next` holds; the kept files go.
  bool Commit(const tOSIF_Anchor& next, std::string& error);

  const std::string& Path() const { return path_; }

 private:
  std::string path_, log_, snapshot_;
};

}  // namespace notessync
