// Creating the control windows of the class library's control classes:
// each is a child window of its platform class, taken over by its object.
#include "afxcmn.h"
#include "afxwin.h"

namespace {

BOOL CreateControl(CWnd& control, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return control.CreateEx(0, className, text, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

}  // namespace

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_BUTTONA, caption, style, rect, parent, id);
}

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_STATICA, text, style, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_EDITA, "", style, rect, parent, id);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_COMBOBOXA, "", style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
  const int length = GetLBTextLen(index);
  if (length < 0) {
    text = "";
    return;
  }
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  GetLBText(index, buffer.data());
  text = buffer.c_str();
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_LISTVIEWA, "", style, rect, parent, id);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, PROGRESS_CLASSA, "", style, rect, parent, id);
}

BOOL CAnimateCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, ANIMATE_CLASSA, "", style, rect, parent, id);
}

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, RICHEDIT_CLASSA, "", style, rect, parent, id);
}

void CRichEditCtrl::AppendLine(LPCSTR text) {
  const LONG end = GetTextLength();
  SetSel(end, end);
  ReplaceSel((CString(text) + "\r").GetString());
  SendMessage(WM_VSCROLL, SB_BOTTOM);
}
