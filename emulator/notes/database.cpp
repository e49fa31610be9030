// Databases, their views and the views' entry collections.
#include "dispatch_object.h"
#include "notes_dispids.h"

namespace notesemu {

namespace {

using namespace notes::dispid;

class DatabaseObject : public DispatchObject {
 public:
  DatabaseObject(std::shared_ptr<Backend> backend, Database db, bool open)
      : DispatchObject(ObjectKind::Database), backend_(std::move(backend)), db_(db), open_(open) {}

 protected:
  HRESULT Call(DISPID id, WORD, std::span<VARIANT> args, VARIANT& result) override {
    switch (id) {
      case kDatabaseOpen: open_ = true; return S_OK;
      case kDatabaseGetView: {
        if (!open_) throw NotesError{4063, "Database has not been opened yet"};
        const std::string name = Text(args, 0);
        if (!Backend::ViewExists(db_, name) || ViewMissing(db_, name)) SetNothing(result);
        else SetObject(result, NewView(backend_, db_, name));
        return S_OK;
      }
      case kDatabaseCreateDocument: {
        if (!open_) throw NotesError{4063, "Database has not been opened yet"};
        DocumentData data;
        data.unid = Backend::NewUnid();
        data.db = static_cast<int>(db_);
        SetObject(result, NewDocument(backend_, std::move(data)));
        return S_OK;
      }
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  std::shared_ptr<Backend> backend_;
  Database db_;
  bool open_;
};

class ViewObject : public DispatchObject {
 public:
  ViewObject(std::shared_ptr<Backend> backend, Database db, std::string name)
      : DispatchObject(ObjectKind::View), backend_(std::move(backend)), db_(db), name_(std::move(name)) {}

 protected:
  HRESULT Call(DISPID id, WORD, std::span<VARIANT> args, VARIANT& result) override {
    switch (id) {
      case kViewAllEntries: SetObject(result, NewEntryCollection(backend_->Count(db_, name_))); return S_OK;
      case kViewGetFirstDocument: Answer(backend_->First(db_, name_), result); return S_OK;
      case kViewGetNextDocument: {
        if (args.empty() || args[0].vt != VT_DISPATCH || !args[0].pdispVal)
          throw NotesError{4000, "Invalid document"};
        int64_t seq = 0;
        if (!DocumentSeq(args[0].pdispVal, seq)) throw NotesError{4000, "Invalid document"};
        Answer(backend_->Next(db_, name_, seq), result);
        return S_OK;
      }
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  void Answer(const std::optional<Backend::Position>& at, VARIANT& result) {
    std::optional<DocumentData> data;
    if (at) data = backend_->Load(at->unid);
    if (data) SetObject(result, NewDocument(backend_, std::move(*data)));
    else SetNothing(result);
  }

  std::shared_ptr<Backend> backend_;
  Database db_;
  std::string name_;
};

class EntryCollection : public DispatchObject {
 public:
  explicit EntryCollection(long count) : DispatchObject(ObjectKind::EntryCollection), count_(count) {}

 protected:
  HRESULT Call(DISPID id, WORD, std::span<VARIANT>, VARIANT& result) override {
    if (id != kEntryCollectionCount) return DISP_E_MEMBERNOTFOUND;
    result.vt = VT_I4;
    result.lVal = static_cast<LONG>(count_);
    return S_OK;
  }

 private:
  long count_;
};

}  // namespace

DispatchObject* NewDatabase(std::shared_ptr<Backend> backend, Database db, bool open) {
  return new DatabaseObject(std::move(backend), db, open);
}
DispatchObject* NewView(std::shared_ptr<Backend> backend, Database db, std::string name) {
  return new ViewObject(std::move(backend), db, std::move(name));
}
DispatchObject* NewEntryCollection(long count) { return new EntryCollection(count); }

}  // namespace notesemu
