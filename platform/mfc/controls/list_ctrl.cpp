// CListCtrl: the calls that fill an item record, and the image lists it
// hands back as objects.
#include <string>

#include "afxcmn.h"

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int subItem) {
  LVCOLUMN info{};
  info.mask = LVCF_FMT | LVCF_TEXT;
  info.fmt = format;
  info.pszText = const_cast<LPSTR>(heading);
  if (width != -1) {
    info.mask |= LVCF_WIDTH;
    info.cx = width;
  }
  if (subItem != -1) {
    info.mask |= LVCF_SUBITEM;
    info.iSubItem = subItem;
  }
  return InsertColumn(column, &info);
}

int CListCtrl::InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM data) {
  LVITEM info{};
  info.mask = mask;
  info.iItem = item;
  info.pszText = const_cast<LPSTR>(text);
  info.state = state;
  info.stateMask = stateMask;
  info.iImage = image;
  info.lParam = data;
  return InsertItem(&info);
}

BOOL CListCtrl::SetItem(int item, int subItem, UINT mask, LPCSTR text, int image, UINT state, UINT stateMask,
                        LPARAM data) {
  LVITEM info{};
  info.mask = mask;
  info.iItem = item;
  info.iSubItem = subItem;
  info.pszText = const_cast<LPSTR>(text);
  info.iImage = image;
  info.state = state;
  info.stateMask = stateMask;
  info.lParam = data;
  return SetItem(&info);
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
  LVITEM info{};
  info.iSubItem = subItem;
  info.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}

int CListCtrl::GetItemText(int item, int subItem, LPSTR text, int size) const {
  LVITEM info{};
  info.iSubItem = subItem;
  info.pszText = text;
  info.cchTextMax = size;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  // Grows the buffer until the text fits.
  for (int size = 256;; size *= 2) {
    std::string buffer(static_cast<size_t>(size), '\0');
    const int n = GetItemText(item, subItem, buffer.data(), size);
    if (n < size - 4 || size >= (1 << 20)) return CString(buffer.c_str());
  }
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEM info{};
  info.mask = LVIF_PARAM;
  info.iItem = item;
  return GetItem(&info) ? static_cast<DWORD_PTR>(info.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEM info{};
  info.state = state;
  info.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  const int first = GetNextItem(-1, LVNI_SELECTED);
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(first) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  const int item = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
  const int next = GetNextItem(item, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(next) + 1);
  return item;
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  const int item = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (flags) *flags = info.flags;
  return item;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
  if (kind < LVSIL_NORMAL || kind > LVSIL_STATE) return nullptr;
  const auto old = reinterpret_cast<HIMAGELIST>(SendMessage(
      LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
  return CImageList::FromHandle(old);
}

CImageList* CListCtrl::GetImageList(int kind) const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(kind))));
}
