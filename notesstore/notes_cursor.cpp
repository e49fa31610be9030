// The one enumeration cursor of the library, shared by the identifier and
// the object walks of every store.
#include "notes_dispids.h"
#include "notes_session.h"

namespace osif {

namespace {

using namespace notes::dispid;

COleDispatchDriver g_CursorView;
COleDispatchDriver g_CursorDocument;
bool g_bCalendarPhase = false;

COleDispatchDriver FirstDocument(COleDispatchDriver& view) {
  LPDISPATCH object = nullptr;
  view.InvokeHelper(kViewGetFirstDocument, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_NONE);
  return COleDispatchDriver(object);
}

// Moves the cursor to the first document of the to-do view.
bool StartToDoPhase() {
  COleDispatchDriver todo = notes_GetDefaultFolder(kFolderToDo);
  if (!todo.m_lpDispatch) {
    CursorReset();
    throw MissingView{};
  }
  g_CursorView = todo;
  g_CursorDocument = FirstDocument(g_CursorView);
  g_bCalendarPhase = false;
  return g_CursorDocument.m_lpDispatch != nullptr;
}

}  // namespace

void CursorReset() {
  g_CursorDocument.ReleaseDispatch();
  g_CursorView.ReleaseDispatch();
  g_bCalendarPhase = false;
}

COleDispatchDriver& CursorDocument() { return g_CursorDocument; }
bool CursorInCalendarPhase() { return g_bCalendarPhase; }

bool CursorFirst(tOSIF_STOREID store) {
  const std::vector<int> folders = StoreFolders(store);
  CursorReset();
  if (folders.empty()) return false;
  COleDispatchDriver view = notes_GetDefaultFolder(folders[0]);
  if (!view.m_lpDispatch) throw MissingView{};
  g_CursorView = view;
  g_CursorDocument = FirstDocument(g_CursorView);
  if (store == OSIF_STORE_CAL) {
    if (!g_CursorDocument.m_lpDispatch) return StartToDoPhase();
    g_bCalendarPhase = true;
  }
  return g_CursorDocument.m_lpDispatch != nullptr;
}

bool CursorNext() {
  if (!g_CursorView.m_lpDispatch) throw MissingView{};
  LPDISPATCH object = nullptr;
  if (g_CursorDocument.m_lpDispatch)
    g_CursorView.InvokeHelper(kViewGetNextDocument, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_DISPATCH,
                              g_CursorDocument.m_lpDispatch);
  g_CursorDocument.AttachDispatch(object);
  if (!g_CursorDocument.m_lpDispatch && g_bCalendarPhase) return StartToDoPhase();
  return g_CursorDocument.m_lpDispatch != nullptr;
}

}  // namespace osif
