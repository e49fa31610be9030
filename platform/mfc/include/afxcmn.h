// The common controls of the class library: CImageList, CListCtrl,
// CProgressCtrl, CAnimateCtrl and CRichEditCtrl.  Thin objects over their
// handles; the state a person sees lives in the platform layer
// (suite/controls.h).
#pragma once

#include <commctrl.h>
#include <richedit.h>

#include "afxwin.h"

// An image list handle.  The object destroys the list it made or attached,
// unless detached.
class CImageList : public CObject {
 public:
  CImageList() = default;
  ~CImageList() override;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  // The object that holds `list` (Create or Attach), else a temporary one
  // of this thread that never destroys the list.
  static CImageList* FromHandle(HIMAGELIST list);

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // From bitmap strip `bitmapId` of the current resource module, cut into
  // images `cx` wide.
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  BOOL DeleteImageList();

  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  int Add(CBitmap* bitmap, COLORREF mask) {
    return ImageList_AddMasked(m_hImageList, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr, mask);
  }
  int Add(CBitmap* bitmap, CBitmap* mask) {
    return ImageList_Add(m_hImageList, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr,
                         mask ? static_cast<HBITMAP>(*mask) : nullptr);
  }
  int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }

 private:
  bool temporary_ = false;
};

class CListCtrl : public CWnd {
  // The window-class form of Create stays hidden, as in the class library.
  using CWnd::Create;
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int InsertColumn(int column, const LVCOLUMN* info) {
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
  }
  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int column) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)));
  }
  int GetColumnWidth(int column) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
  }
  BOOL SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
  }

  int InsertItem(const LVITEM* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item)));
  }
  int InsertItem(int item, LPCSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0); }
  int InsertItem(int item, LPCSTR text, int image) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0);
  }
  int InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM data);
  BOOL SetItem(const LVITEM* item) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int item, int subItem, UINT mask, LPCSTR text, int image, UINT state, UINT stateMask, LPARAM data);
  BOOL GetItem(LVITEM* item) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItemText(int item, int subItem, LPCSTR text);
  CString GetItemText(int item, int subItem) const;
  int GetItemText(int item, int subItem, LPSTR text, int size) const;
  BOOL SetItemData(int item, DWORD_PTR data) {
    return SetItem(item, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
  }
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
  }
  int GetNextItem(int item, int flags) const { return ListView_GetNextItem(m_hWnd, item, static_cast<UINT>(flags)); }
  // Walks the selected rows: the position is the row index + 1 (null at the end).
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& pos) const;
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
  int GetItemCount() const { return ListView_GetItemCount(m_hWnd); }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  int FindItem(LVFINDINFO* find, int start = -1) const {
    return static_cast<int>(SendMessage(LVM_FINDITEMA, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(find)));
  }
  BOOL EnsureVisible(int item, BOOL partialOK) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOK));
  }
  BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
  int HitTest(CPoint point, UINT* flags = nullptr) const;

  // The list keeps the handle; the image list object stays the caller's.
  // Both return the object of the list's handle (see CImageList::FromHandle).
  CImageList* SetImageList(CImageList* list, int kind);
  CImageList* GetImageList(int kind) const;
  // `compare` gets the two rows' item data and `data`.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    return ListView_SortItems(m_hWnd, compare, static_cast<LPARAM>(data));
  }
  DWORD SetExtendedStyle(DWORD style) { return ListView_SetExtendedListViewStyle(m_hWnd, style); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // LV_VIEW_ICON ... LV_VIEW_TILE; -1 for another value.
  DWORD SetView(int view) { return ListView_SetView(m_hWnd, static_cast<DWORD>(view)); }
  DWORD GetView() const { return ListView_GetView(m_hWnd); }
  // No data of its own: a list view's object (CListView) is its control.
};

class CProgressCtrl : public CWnd {
  // The window-class form of Create stays hidden, as in the class library.
  using CWnd::Create;
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void GetRange(int& low, int& high) const {
    PBRANGE range{};
    SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    low = range.iLow;
    high = range.iHigh;
  }
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class CAnimateCtrl : public CWnd {
  // The window-class form of Create stays hidden, as in the class library.
  using CWnd::Create;
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // A clip of the control's module (the one that created it).
  BOOL Open(UINT id) { return Animate_Open(m_hWnd, MAKEINTRESOURCEA(id)); }
  BOOL Open(LPCSTR name) { return Animate_Open(m_hWnd, name); }
  // `repeat` -1 plays for ever; `to` -1 (0xFFFF) is the last frame.
  BOOL Play(UINT from, UINT to, UINT repeat) {
    return Animate_Play(m_hWnd, static_cast<int>(from), static_cast<int>(static_cast<SHORT>(to)), repeat);
  }
  BOOL Stop() { return Animate_Stop(m_hWnd); }
  BOOL Close() { return Animate_Close(m_hWnd); }
};

class CRichEditCtrl : public CWnd {
  // The window-class form of Create stays hidden, as in the class library.
  using CWnd::Create;
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetSel(LONG start, LONG end) {
    CHARRANGE range{start, end};
    SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  }
  void GetSel(LONG& start, LONG& end) const {
    CHARRANGE range{};
    SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    start = range.cpMin;
    end = range.cpMax;
  }
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
  LONG GetTextLength() const { return GetWindowTextLength(); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
  void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)));
  }
  void LimitText(LONG max = 0) { SendMessage(EM_EXLIMITTEXT, 0, max); }
  LONG GetLimitText() const { return static_cast<LONG>(SendMessage(EM_GETLIMITTEXT)); }
  COLORREF SetBackgroundColor(BOOL system, COLORREF color) {
    return static_cast<COLORREF>(
        SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(system), static_cast<LPARAM>(color)));
  }
  DWORD SetEventMask(DWORD mask) {
    return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask)));
  }
  // Appends a line at the end and scrolls it into view (what a log does).
  void AppendLine(LPCSTR text);
};

// Registers the rich edit classes; they always are here.
inline BOOL AfxInitRichEdit2() { return TRUE; }
inline BOOL AfxInitRichEdit() { return TRUE; }
