// List-view modes and tile columns.
#include <afxwin.h>
#include <commctrl.h>

#include "Tirrel.h"

#define TIRREL_EXPORT extern "C" __attribute__((visibility("default")))

TIRREL_EXPORT LRESULT BtSetView(HWND listView, DWORD view) { return SendMessageA(listView, LVM_SETVIEW, view, 0); }

TIRREL_EXPORT DWORD BtGetView(HWND listView) {
  return static_cast<DWORD>(SendMessageA(listView, LVM_GETVIEW, 0, 0));
}

TIRREL_EXPORT LRESULT SetTileColumns(CWnd* listView, int item) {
  static UINT columns[] = {1, 2};
  LVITEMA record{};
  record.mask = LVIF_COLUMNS;
  record.iItem = item;
  record.cColumns = 2;
  record.puColumns = columns;
  return SendMessageA(listView ? listView->GetSafeHwnd() : nullptr, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&record));
}
