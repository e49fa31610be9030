// CSplitterWnd (static): a fixed grid of panes whose row heights and
// column widths follow SetRowInfo/SetColumnInfo when RecalcLayout runs.
#include "afxext.h"
#include "afximpl.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

LPCSTR AfxBarClass(LPCSTR name);

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
  if (rows < 1 || cols < 1 || rows > 16 || cols > 16 || !parent) return FALSE;
  rows_.assign(static_cast<size_t>(rows), Info{});
  cols_.assign(static_cast<size_t>(cols), Info{});
  CRect client;
  parent->GetClientRect(&client);
  return CWnd::CreateEx(0, AfxBarClass(SPLITTER_CLASS), "", style | WS_CHILD, client, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int col, const CRuntimeClass* viewClass, SIZE initialSize,
                              CCreateContext* context) {
  if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || !viewClass) return FALSE;
  rows_[static_cast<size_t>(row)].ideal = initialSize.cy;
  cols_[static_cast<size_t>(col)].ideal = initialSize.cx;
  CObject* object = viewClass->CreateObject();
  if (!object || !object->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete object;
    return FALSE;
  }
  auto* view = static_cast<CWnd*>(object);
  CCreateContext local;
  if (context) local = *context;
  local.m_pNewViewClass = viewClass;
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(CPoint(0, 0), initialSize), this,
                    static_cast<UINT>(IdFromRowCol(row, col)), &local)) {
    if (!view->m_hWnd) delete view;
    return FALSE;
  }
  return TRUE;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
  if (row < 0 || row >= GetRowCount()) return;
  rows_[static_cast<size_t>(row)].ideal = ideal;
  rows_[static_cast<size_t>(row)].minimum = minimum;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum) {
  if (col < 0 || col >= GetColumnCount()) return;
  cols_[static_cast<size_t>(col)].ideal = ideal;
  cols_[static_cast<size_t>(col)].minimum = minimum;
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const {
  current = minimum = 0;
  if (row < 0 || row >= GetRowCount()) return;
  current = rows_[static_cast<size_t>(row)].current;
  minimum = rows_[static_cast<size_t>(row)].minimum;
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& minimum) const {
  current = minimum = 0;
  if (col < 0 || col >= GetColumnCount()) return;
  current = cols_[static_cast<size_t>(col)].current;
  minimum = cols_[static_cast<size_t>(col)].minimum;
}

namespace {

// Gives each line its ideal size while room lasts (a line that would be
// under its minimum gets nothing), the last line the rest.
void Distribute(std::vector<CSplitterWnd::Info>& lines, int total) {
  int left = total;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto& line = lines[i];
    const bool last = i + 1 == lines.size();
    int size = last ? left : std::min(line.ideal, left);
    if (size < line.minimum || size < 0) size = 0;
    line.current = size;
    if (!last) left = std::max(left - size - (size > 0 ? CSplitterWnd::kSplitterGap : 0), 0);
  }
}

}  // namespace

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  Distribute(rows_, client.Height());
  Distribute(cols_, client.Width());
  int y = 0;
  for (int r = 0; r < GetRowCount(); ++r) {
    const int height = rows_[static_cast<size_t>(r)].current;
    int x = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
      const int width = cols_[static_cast<size_t>(c)].current;
      if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, c))) {
        ::MoveWindow(pane, x, y, width, height, TRUE);
        ::ShowWindow(pane, width > 0 && height > 0 ? SW_SHOWNA : SW_HIDE);
      }
      if (width > 0) x += width + kSplitterGap;
    }
    if (height > 0) y += height + kSplitterGap;
  }
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  return CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IdFromRowCol(row, col)));
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* wnd) {
  CWnd* pane = wnd ? wnd : GetPane(row, col);
  CFrameWnd* frame = GetParentFrame();
  if (frame && pane && pane->IsKindOf(RUNTIME_CLASS(CView))) frame->SetActiveView(static_cast<CView*>(pane));
  if (pane) pane->SetFocus();
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* col) {
  CFrameWnd* frame = GetParentFrame();
  CWnd* view = frame ? frame->GetActiveView() : nullptr;
  for (int r = 0; r < GetRowCount(); ++r)
    for (int c = 0; c < GetColumnCount(); ++c)
      if (view && GetPane(r, c) == view) {
        if (row) *row = r;
        if (col) *col = c;
        return view;
      }
  return nullptr;
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}
