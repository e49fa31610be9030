// The class library's exception classes.  As in the class library they are
// thrown by pointer (`throw new CMemoryException`) and the catcher calls
// Delete().  afx.h, when it exists, includes this header.
#pragma once

#include <string>

#include "oleauto.h"

class CException {
 public:
  explicit CException(bool autoDelete = true) : m_bAutoDelete(autoDelete) {}
  virtual ~CException() = default;
  // Copies the message, cut to maxLength - 1 characters, into `error`;
  // FALSE (and an empty text) when the exception has none.
  virtual BOOL GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext = nullptr) const;
  void Delete();

 protected:
  static BOOL CopyMessage(const std::string& text, LPSTR error, UINT maxLength);
  bool m_bAutoDelete;
};

class CMemoryException : public CException {
 public:
  BOOL GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext = nullptr) const override;
};

class CNotSupportedException : public CException {
 public:
  BOOL GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext = nullptr) const override;
};

// A failed COM status code met by the class library.
class COleException : public CException {
 public:
  explicit COleException(SCODE sc = S_OK) : m_sc(sc) {}
  BOOL GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext = nullptr) const override;
  static SCODE Process(const CException* e);
  SCODE m_sc;
};

// An exception reported by an automation server through EXCEPINFO.
class COleDispatchException : public CException {
 public:
  COleDispatchException(std::string description, UINT helpId, WORD code)
      : m_wCode(code), m_strDescription(std::move(description)), m_dwHelpContext(helpId) {}
  BOOL GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext = nullptr) const override;
  WORD m_wCode;
  std::string m_strDescription;
  DWORD m_dwHelpContext;
  std::string m_strHelpFile;
  std::string m_strSource;
  SCODE m_scError = S_OK;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowOleException(SCODE sc);
[[noreturn]] void AfxThrowOleDispatchException(WORD code, LPCSTR description, UINT helpId = 0);
