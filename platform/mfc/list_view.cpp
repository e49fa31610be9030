// CListView: the list-view control as a document's view.
#include "afxcview.h"

IMPLEMENT_DYNCREATE(CListView, CView)

CListView::CListView() = default;

CListCtrl& CListView::GetListCtrl() const {
  list_.m_hWnd = m_hWnd;
  return list_;
}

BOOL CListView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = WC_LISTVIEWA;
  cs.style |= LVS_SHAREIMAGELISTS;
  return CView::PreCreateWindow(cs);
}
