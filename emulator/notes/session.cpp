// The session object ("Lotus.NotesSession") and the database directory.
#include <cstdlib>
#include <strings.h>

#include "dispatch_object.h"
#include "notes_dispids.h"

namespace notesemu {

namespace {

using namespace notes::dispid;

class Session : public DispatchObject {
 public:
  Session() : DispatchObject(ObjectKind::Session) {}

 protected:
  HRESULT Call(DISPID id, WORD, std::span<VARIANT> args, VARIANT& result) override {
    if (id == kSessionInitialize) {
      if (Text(args, 0) != CurrentPassword()) throw NotesError{4000, "Wrong Password"};
      backend_ = Backend::Open(NotesStore::DefaultPath());
      return S_OK;
    }
    if (!backend_) {
      if (id == kSessionUserName) throw NotesError{4000, "The session has not been initialized"};
      if (id == kSessionGetDbDirectory || id == kSessionAddressBooks || id == kSessionGetDatabase)
        throw NotesError{4000, "The session has not been initialized"};
      return DISP_E_MEMBERNOTFOUND;
    }
    switch (id) {
      case kSessionGetDbDirectory:
        if (!Text(args, 0).empty()) throw NotesError{4000, "Server not responding"};
        SetObject(result, NewDirectory(backend_));
        return S_OK;
      case kSessionAddressBooks: {
        SAFEARRAY* books = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        VARIANT book;
        VariantInit(&book);
        SetObject(book, NewDatabase(backend_, Database::AddressBook, false));
        LONG index = 0;
        SafeArrayPutElement(books, &index, &book);
        VariantClear(&book);
        result.vt = VT_ARRAY | VT_VARIANT;
        result.parray = books;
        return S_OK;
      }
      case kSessionGetDatabase: {
        if (!Text(args, 0).empty()) throw NotesError{4000, "Server not responding"};
        if (strcasecmp(Text(args, 1).c_str(), "mail.box") != 0) throw NotesError{4005, "File does not exist"};
        SetObject(result, NewDatabase(backend_, Database::MailBox, true));
        return S_OK;
      }
      case kSessionUserName: SetText(result, CurrentUserName()); return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  std::shared_ptr<Backend> backend_;
};

class Directory : public DispatchObject {
 public:
  explicit Directory(std::shared_ptr<Backend> backend)
      : DispatchObject(ObjectKind::Directory), backend_(std::move(backend)) {}

 protected:
  HRESULT Call(DISPID id, WORD, std::span<VARIANT>, VARIANT& result) override {
    if (id != kDirectoryOpenMailDatabase) return DISP_E_MEMBERNOTFOUND;
    SetObject(result, NewDatabase(backend_, Database::Mail, true));
    return S_OK;
  }

 private:
  std::shared_ptr<Backend> backend_;
};

}  // namespace

DispatchObject* NewSession() { return new Session; }
DispatchObject* NewDirectory(std::shared_ptr<Backend> backend) { return new Directory(std::move(backend)); }

}  // namespace notesemu
