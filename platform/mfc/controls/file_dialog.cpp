// CFileDialog: the open and save dialogs through GetOpenFileNameA and
// GetSaveFileNameA.
#include <cstdio>

#include "afxdlgs.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : open_(openFileDialog) {
  m_pParentWnd = parent;
  if (filter) {
    // "Text|pattern|...||" becomes the NUL-separated pairs of the dialog.
    filter_ = filter;
    for (char& c : filter_)
      if (c == '|') c = '\0';
    filter_.push_back('\0');
  }
  if (defaultExt) defaultExt_ = defaultExt;
  if (fileName) std::snprintf(file_, sizeof file_, "%s", fileName);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = file_;
  m_ofn.nMaxFile = sizeof file_;
  m_ofn.lpstrFileTitle = title_;
  m_ofn.nMaxFileTitle = sizeof title_;
  m_ofn.lpstrFilter = filter ? filter_.c_str() : nullptr;
  m_ofn.nFilterIndex = filter ? 1 : 0;
  m_ofn.lpstrDefExt = defaultExt ? defaultExt_.c_str() : nullptr;
  m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
}

INT_PTR CFileDialog::DoModal() {
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  m_ofn.hwndOwner = owner && ::IsWindow(owner->GetSafeHwnd()) ? owner->GetSafeHwnd() : nullptr;
  const BOOL chosen = open_ ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
  return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile); }

CString CFileDialog::GetFileName() const { return CString(m_ofn.lpstrFile + m_ofn.nFileOffset); }

CString CFileDialog::GetFileExt() const {
  if (m_ofn.nFileExtension == 0) return CString();
  const char* ext = m_ofn.lpstrFile + m_ofn.nFileExtension;
  return CString(*ext ? ext : "");
}

CString CFileDialog::GetFileTitle() const {
  const std::string name = m_ofn.lpstrFile + m_ofn.nFileOffset;
  const size_t dot = name.rfind('.');
  return CString(std::string_view(name).substr(0, dot));
}
