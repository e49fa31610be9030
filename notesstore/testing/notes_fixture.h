// The fixture of the library's tests: the Notes substitute registered as
// "Lotus.NotesSession" over a data file of the test's own, seeding helpers,
// zero-filled records and the captured trace lines.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "notesemu/notes_store.h"
#include "osif.h"
#include "osif_operations.h"
#include "suite/trace.h"

namespace osif::testing {

using notesemu::Database;
using notesemu::Items;
using notesemu::Value;

inline notesemu::Failure Fail(notesemu::FailureKind kind, std::string source = {}, std::string description = {},
                              WORD code = 0, HRESULT status = (HRESULT)0x80004005L) {
  notesemu::Failure f;
  f.kind = kind;
  f.source = std::move(source);
  f.description = std::move(description);
  f.code = code;
  f.status = status;
  return f;
}

template <typename T>
struct Zeroed {
  Zeroed() : p(static_cast<T*>(std::calloc(1, sizeof(T)))) {}
  ~Zeroed() {
    if constexpr (std::is_same_v<T, tOSIF_Message>) std::free(p->body);
    std::free(p);
  }
  Zeroed(const Zeroed&) = delete;
  T* operator->() { return p; }
  T& operator*() { return *p; }
  tpOSIF_Object object() { return reinterpret_cast<tpOSIF_Object>(p); }
  T* p;
};

class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the library's session on the calling thread.
  void Open();
  // An OLE date (local time).
  static double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
  // The sync folder of the test, with a trailing separator, as wide text.
  std::u16string Folder() const;
  std::string FolderPath() const;
  std::vector<std::string> Lines() const { return trace_.Lines(); }
  bool Logged(const std::string& line) const;

  std::unique_ptr<notesemu::NotesStore> store_;
  suite::trace::Capture trace_{"osif"};
};

}  // namespace osif::testing
