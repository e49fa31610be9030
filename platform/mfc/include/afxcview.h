// Views over controls: CListView, a view that is a list-view control.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

class CListView : public CView {
  DECLARE_DYNCREATE(CListView)

 public:
  CListView();
  // The view's own window as a list control.
  CListCtrl& GetListCtrl() const;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnDraw(CDC*) override {}

 private:
  // Shares the view's window without being its object: the calls of a
  // list control are messages to the window.
  mutable CListCtrl list_;
};
