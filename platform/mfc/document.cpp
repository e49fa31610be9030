// CDocument: the data a frame's views show, and the views it has.
#include <algorithm>

#include "afximpl.h"

// Keeps a document and its views linked in both directions: views_ lists the views, and their
// m_pDocument points back. AddView and RemoveView change both sides together, and the destructor
// clears the back pointers. Titles, closing and updates reach the windows through that list.
IMPLEMENT_DYNCREATE(CDocument, CCmdTarget)

CDocument::CDocument() = default;

CDocument::~CDocument() {
  for (CView* view : views_) view->m_pDocument = nullptr;
}

void CDocument::SetTitle(LPCSTR title) {
  m_strTitle = title;
  for (CView* view : views_)
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(TRUE);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Closing the document closes the frames that show it.
  std::vector<CFrameWnd*> frames;
  for (CView* view : views_)
    if (CFrameWnd* frame = view->GetParentFrame(); frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
      frames.push_back(frame);
  // Views in a splitter share a frame, so frames were gathered without duplicates and one isn't
  // destroyed twice.
  for (CFrameWnd* frame : frames) frame->DestroyWindow();
  DeleteContents();
}

void CDocument::AddView(CView* view) {
  if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
  std::erase(views_, view);
  if (view->m_pDocument == this) view->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const {
  // A position is the index of the view plus one.
  return views_.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

// With three views, position 1 returns views_[0] and moves on to 2; position 3 returns views_[2]
// and becomes null.
CView* CDocument::GetNextView(POSITION& pos) const {
  const auto index = reinterpret_cast<uintptr_t>(pos) - 1;
  if (!pos || index >= views_.size()) {
    pos = nullptr;
    return nullptr;
  }
  CView* view = views_[index];
  pos = index + 1 < views_.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
  return view;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  // Walks a copy, so an OnUpdate that adds or removes a view doesn't upset the loop.
  for (CView* view : std::vector<CView*>(views_))
    if (view != sender) view->OnUpdate(sender, hint, hintObject);
}
