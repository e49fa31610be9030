// The base of the Notes automation objects: reference counting, IDispatch
// plumbing, argument access, Notes errors as dispatch exceptions, and the
// injected failures.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend.h"
#include "notesemu/notes_store.h"
#include "oleauto.h"

namespace notesemu {

// A Notes error, reported to the caller as DISP_E_EXCEPTION.
struct NotesError {
  WORD code;
  std::string description;
};

class DispatchObject : public IDispatch {
 public:
  explicit DispatchObject(ObjectKind kind);
  virtual ~DispatchObject();

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override;
  ULONG WINAPI AddRef() override;
  ULONG WINAPI Release() override;
  HRESULT WINAPI GetTypeInfoCount(UINT* count) override;
  HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT WINAPI Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argError) final;

 protected:
  // One call; `args` in the caller's order.  Returns S_OK or a failed
  // status; throws NotesError for a Notes error.
  virtual HRESULT Call(DISPID id, WORD flags, std::span<VARIANT> args, VARIANT& result) = 0;

  static std::string Text(std::span<VARIANT> args, size_t i);  // throws on a missing or non-text argument
  static bool Flag(std::span<VARIANT> args, size_t i);
  static void SetText(VARIANT& v, const std::string& text);
  static void SetObject(VARIANT& v, DispatchObject* object);  // takes the new object's first reference
  static void SetNothing(VARIANT& v);

 private:
  std::atomic<ULONG> refs_{1};
  ObjectKind kind_;
};

// UTF-8 <-> BSTR.
std::string Narrow(const OLECHAR* text, size_t length);
BSTR Widen(const std::string& text);

// The failure injected for this call, if any (consumes one use).
bool TakeFailure(ObjectKind kind, DISPID id, Failure& out);

// Settings shared by the objects.
std::string CurrentUserName();
std::string CurrentPassword();
bool ViewMissing(Database db, const std::string& view);

// The objects the session hands out.
DispatchObject* NewSession();
DispatchObject* NewDirectory(std::shared_ptr<Backend> backend);
DispatchObject* NewDatabase(std::shared_ptr<Backend> backend, Database db, bool open);
DispatchObject* NewView(std::shared_ptr<Backend> backend, Database db, std::string name);
DispatchObject* NewEntryCollection(long count);
DispatchObject* NewDocument(std::shared_ptr<Backend> backend, DocumentData data);
// The view position of a document object of this emulator.
bool DocumentSeq(IDispatch* document, int64_t& seq);

}  // namespace notesemu
