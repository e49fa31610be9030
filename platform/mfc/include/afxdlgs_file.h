// The file dialog of the class library (part of afxdlgs.h): an open or
// save dialog answered, in this system, by a person through the test
// driver (suite/file_dialogs.h).
#pragma once

#include <commdlg.h>

#include <string>

#include "afxwin.h"

class CFileDialog : public CDialog {
 public:
  // `filter` is "Text|pattern|Text|pattern||".
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                       CWnd* parent = nullptr);

  // IDOK with a file chosen, IDCANCEL otherwise.
  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;

  OPENFILENAMEA m_ofn{};

 private:
  BOOL open_;
  std::string filter_;
  std::string defaultExt_;
  char file_[MAX_PATH] = "";
  char title_[MAX_PATH] = "";
};
