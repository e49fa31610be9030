// Document templates: the document, frame and view classes of a resource
// identifier, and the single-document template that makes them.
#include "afximpl.h"

// Creates a document and the frame and view that show it from three runtime classes and one
// resource identifier. LoadTemplate must have filled m_strDocStrings before GetDocString can find
// a field in it. OpenDocumentFile makes the document, then the frame, then starts the document
// empty and shows the frame. The single-document template keeps its document in m_pOnlyDoc and
// uses it again on later calls.
CDocTemplate::CDocTemplate(UINT id, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(id), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

void CDocTemplate::LoadTemplate() {
  if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
}

// With "a\nb\nc" and index 2, start moves from 0 to 2 to 4 and the rest, "c", is returned. An
// index past the last field gives FALSE and an empty out; an empty field still gives TRUE.
BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const {
  out.Empty();
  int start = 0;
  for (int i = 0; i < static_cast<int>(index); ++i) {
    start = m_strDocStrings.Find('\n', start);
    if (start < 0) return FALSE;
    ++start;
  }
  const int end = m_strDocStrings.Find('\n', start);
  out = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
  return TRUE;
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  if (!object || !object->IsKindOf(RUNTIME_CLASS(CDocument))) {
    delete object;
    return nullptr;
  }
  auto* doc = static_cast<CDocument*>(object);
  doc->m_pDocTemplate = this;
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd*) {
  CCreateContext context;
  // The context carries the view class and document through LoadFrame to the code that creates the
  // view.
  context.m_pNewViewClass = m_pViewClass;
  context.m_pCurrentDoc = doc;
  context.m_pNewDocTemplate = this;
  CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  if (!object || !object->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
    delete object;
    return nullptr;
  }
  auto* frame = static_cast<CFrameWnd*>(object);
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
    // A frame that failed has deleted itself (PostNcDestroy).
    return nullptr;
  }
  return frame;
}

CSingleDocTemplate::~CSingleDocTemplate() { delete m_pOnlyDoc; }

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible) {
  if (m_pOnlyDoc) {
    if (!m_pOnlyDoc->OnNewDocument()) return nullptr;
    return m_pOnlyDoc;
  }
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  // Both failure paths below reset this before deleting doc, or the destructor would delete it a
  // second time.
  m_pOnlyDoc = doc;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  if (!frame) {
    m_pOnlyDoc = nullptr;
    delete doc;
    return nullptr;
  }
  CString name;
  if (!GetDocString(name, docName) || name.IsEmpty()) name = "Untitled";
  doc->SetTitle(path ? path : name.GetString());
  if (!doc->OnNewDocument()) {
    frame->DestroyWindow();
    m_pOnlyDoc = nullptr;
    delete doc;
    return nullptr;
  }
  CWinThread* thread = AfxGetThread();
  if (thread && !thread->m_pMainWnd) thread->m_pMainWnd = frame;
  if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  frame->InitialUpdateFrame(doc, makeVisible);
  return doc;
}
