// The anchor file: "NUMBER TIMESTAMP" on its first line ("-" for no
// timestamp); while a cycle ends, a second line "pending NUMBER TIMESTAMP
// SNAPSHOT" with SNAPSHOT 1 when a snapshot was kept, 0 when there was none.
#include "anchor_journal.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "whole_file.h"

namespace notessync {

namespace {

const char kKept[] = ".before";

std::string AnchorText(const tOSIF_Anchor& a) {
  return std::to_string(a.number) + " " + (a.timestamp[0] ? a.timestamp : "-");
}

bool ReadAnchor(std::istream& in, tOSIF_Anchor& a) {
  std::string timestamp;
  if (!(in >> a.number >> timestamp)) return false;
  std::memset(a.timestamp, 0, sizeof a.timestamp);
  if (timestamp != "-") std::strncpy(a.timestamp, timestamp.c_str(), sizeof a.timestamp - 1);
  return true;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A second name for the file as it is now; the library replaces its files
// by renaming, so the kept name goes on naming the old content.
bool Keep(const std::string& path, std::string& error) {
  const std::string kept = path + kKept;
  ::unlink(kept.c_str());
  if (::link(path.c_str(), kept.c_str()) == 0) return true;
  error = "cannot keep " + path + ": " + std::strerror(errno);
  return false;
}

// Puts a kept file back (a missing one was put back already).
bool Restore(const std::string& path, std::string& error) {
  const std::string kept = path + kKept;
  if (!Exists(kept)) return true;
  if (std::rename(kept.c_str(), path.c_str()) == 0) return true;
  error = "cannot restore " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

AnchorJournal::AnchorJournal(const std::string& folder, const char* storeName) {
  const std::filesystem::path f(folder);
  path_ = (f / (std::string("notessync_") + storeName + ".anchor")).string();
  log_ = (f / (std::string("notes_") + storeName + "_change.log")).string();
  snapshot_ = (f / (std::string("notes_") + storeName + "_object.log")).string();
}

bool AnchorJournal::Recover(tOSIF_Anchor& anchor, std::string& error) {
  std::memset(&anchor, 0, sizeof anchor);
  std::ifstream in(path_);
  if (!in) return true;  // the first cycle
  std::stringstream text;
  text << in.rdbuf();
  if (!ReadAnchor(text, anchor)) {
    error = "the anchor file " + path_ + " does not parse";
    return false;
  }
  std::string pending;
  tOSIF_Anchor next{};
  int hadSnapshot = 0;
  if (!(text >> pending) || pending != "pending") {
    ::unlink((log_ + kKept).c_str());
    ::unlink((snapshot_ + kKept).c_str());
    return true;
  }
  if (!ReadAnchor(text, next) || !(text >> hadSnapshot)) {
    error = "the anchor file " + path_ + " does not parse";
    return false;
  }
  // The last cycle ended between Begin and Commit: back to its start.
  if (!Restore(log_, error)) return false;
  if (hadSnapshot) {
    if (!Restore(snapshot_, error)) return false;
  } else if (Exists(snapshot_) && ::unlink(snapshot_.c_str()) != 0) {
    error = "cannot remove " + snapshot_ + ": " + std::strerror(errno);
    return false;
  }
  return WriteWholeFile(path_, AnchorText(anchor) + "\n", error);
}

bool AnchorJournal::Begin(const tOSIF_Anchor& current, const tOSIF_Anchor& next, std::string& error) {
  const bool hadSnapshot = Exists(snapshot_);
  if (!Keep(log_, error) || (hadSnapshot && !Keep(snapshot_, error))) return false;
  return WriteWholeFile(path_,
                        AnchorText(current) + "\npending " + AnchorText(next) + " " + (hadSnapshot ? "1" : "0") + "\n",
                        error);
}

bool AnchorJournal::Commit(const tOSIF_Anchor& next, std::string& error) {
  if (!WriteWholeFile(path_, AnchorText(next) + "\n", error)) return false;
  ::unlink((log_ + kKept).c_str());
  ::unlink((snapshot_ + kKept).c_str());
  return true;
}

}  // namespace notessync
