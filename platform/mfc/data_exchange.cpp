// Dialog data exchange: UpdateData and the DDX_/DDV_ routines between the
// controls and the members that hold their values.
#include <cstdlib>
#include <string>

#include "afximpl.h"
#include "afxext.h"

namespace {

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct DataExchangeFailed {};

// Sets a control's text only when it differs, so that a control that tells
// its parent of every change (EN_CHANGE) does not start a loop.
void SetTextIfChanged(HWND control, LPCSTR text) {
  CString current;
  CWnd::FromHandle(control)->GetWindowText(current);
  if (current != text) ::SetWindowTextA(control, text);
}

}  // namespace

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_idLastControl = id;
  if (!control) Fail();
  return control;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_idLastControl)
    if (HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl)) ::SetFocus(control);
  throw DataExchangeFailed{};
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    CWnd::FromHandle(control)->GetWindowText(value);
  else
    SetTextIfChanged(control, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    text.Trim();
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (text.IsEmpty() || *end) {
      AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
      dx->Fail();
    }
    value = static_cast<int>(v);
  } else {
    SetTextIfChanged(control, std::to_string(value).c_str());
  }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  int v = static_cast<int>(value);
  DDX_Text(dx, id, v);
  value = static_cast<UINT>(v);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  // The radio buttons of a group, from `id` up to the next WS_GROUP.
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND h = control; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
    if (h != control && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    const auto sel = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
    if (sel < 0) {
      CWnd::FromHandle(control)->GetWindowText(value);
      return;
    }
    const auto length = static_cast<int>(::SendMessageA(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0));
    LPSTR buffer = value.GetBufferSetLength(std::max(length, 0));
    ::SendMessageA(control, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buffer));
    value.ReleaseBuffer();
  } else {
    ::SendMessageA(control, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  HWND hwnd = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(hwnd)) dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (dx->m_bSaveAndValidate) {
    if (value.GetLength() > maxChars) {
      CString text;
      text.Format("Enter no more than %d characters.", maxChars);
      AfxMessageBox(text, MB_ICONEXCLAMATION);
      dx->Fail();
    }
  } else if (dx->m_idLastControl) {
    if (HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, dx->m_idLastControl))
      ::SendMessageA(control, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) {
    CString text;
    text.Format("Please enter an integer between %d and %d.", minValue, maxValue);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
  }
}
