// Opening, publishing, closing and restarting the Notes session.
#include "notes_session.h"

#include "failure_boundary.h"
#include "notes_dispids.h"
#include "trace_channel.h"
#include "windows.h"

namespace osif {

namespace {

using namespace notes::dispid;

std::atomic<NotesObjects*> g_pNotes{nullptr};

// Whatever is still held when the library goes away is released.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() { ReleaseNotes(); }
} g_releaseAtUnload;

}  // namespace

NotesObjects* Notes() { return g_pNotes.load(); }
bool HaveSession() { return g_pNotes.load() != nullptr; }

UINT32 notes_open_thread_body() {
  if (!HaveSession()) {
    auto built = std::make_unique<NotesObjects>();
    COleException error;
    if (!built->session.CreateDispatch(kNotesProgId, &error)) {
      char text[256];
      error.GetErrorMessage(text, sizeof text);
      osif_Log("OSIF:  NOTES_Open failed to open Notes COM connection: %s", text);
      return 1;
    }
    NotesObjects& n = *built;
    const bool ok = Guarded([&] {
      n.session.InvokeHelper(kSessionInitialize, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_BSTR, "");
      LPDISPATCH object = nullptr;
      n.session.InvokeHelper(kSessionGetDbDirectory, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_BSTR, "");
      n.directory.AttachDispatch(object);
      object = nullptr;
      n.directory.InvokeHelper(kDirectoryOpenMailDatabase, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_NONE);
      n.mailDatabase.AttachDispatch(object);

      VARIANT raw;
      VariantInit(&raw);
      n.session.InvokeHelper(kSessionAddressBooks, DISPATCH_PROPERTYGET, VT_VARIANT, &raw, VTS_NONE);
      _variant_t books;
      books.Attach(raw);
      if (!(books.vt & VT_ARRAY) || !books.parray) _com_issue_error(DISP_E_TYPEMISMATCH);
      LONG first = 0;
      _com_issue_error(SafeArrayGetLBound(books.parray, 1, &first));
      _variant_t book;
      if (books.parray->vt == VT_VARIANT) {
        _com_issue_error(SafeArrayGetElement(books.parray, &first, &book));
      } else {
        _com_issue_error(DISP_E_TYPEMISMATCH);
      }
      if (book.vt != VT_DISPATCH) book.ChangeType(VT_DISPATCH);
      if (book.pdispVal) book.pdispVal->AddRef();
      n.addressBook.AttachDispatch(book.pdispVal);
      n.addressBook.InvokeHelper(kDatabaseOpen, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE);

      object = nullptr;
      n.session.InvokeHelper(kSessionGetDatabase, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_BSTR VTS_BSTR VTS_BOOL,
                             "", "mail.box", FALSE);
      n.mailBox.AttachDispatch(object);
    });
    if (!ok) return 1;  // `built` releases what was made
    // Publish all objects at once; a session another thread published
    // meanwhile wins.
    NotesObjects* expected = nullptr;
    if (g_pNotes.compare_exchange_strong(expected, built.get())) built.release();
  }
  osif_LogAt(kLevelProgress, "OSIF:  'notes_open_thread' - Lotus Notes COM connection established");
  return 0;
}

void ReleaseNotes() {
  CursorReset();
  delete g_pNotes.exchange(nullptr);
}

UINT32 RestartSession() {
  if (!HaveSession()) return OSIF_ERR_NOT_OPEN;
  osif_LogAt(kLevelProgress, "OSIF:  Restarting Lotus Notes COM connection");
  ReleaseNotes();
  return notes_open_thread_body() == 0 ? OSIF_OK : OSIF_ERR_NOTES;
}

}  // namespace osif
