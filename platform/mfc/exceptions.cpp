// The exception classes' messages and the AfxThrow helpers.
#include <algorithm>
#include <cstring>

#include "afxexcept.h"

// Turns exceptions into message text and status codes, and throws them. The GetErrorMessage
// overrides set the help context and pass their text to CopyMessage, which cuts it to the buffer
// and terminates it; the base version reports that it has none. The AfxThrow helpers throw
// pointers to objects made with new, so a handler catches a pointer and disposes of it with
// Delete.
BOOL CException::CopyMessage(const std::string& text, LPSTR error, UINT maxLength) {
  if (!error || maxLength == 0) return FALSE;
  // One byte is kept for the terminator. With maxLength 4, "ab" and a two-byte UTF-8 character
  // make 4 bytes: n starts at 3, lands on the second byte of that character and steps back to 2,
  // leaving "ab".
  size_t n = std::min<size_t>(text.size(), maxLength - 1);
  // Never end inside a multibyte character.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
  return TRUE;
}

BOOL CException::GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  if (error && maxLength) error[0] = '\0';
  return FALSE;
}

void CException::Delete() {
  // An object whose m_bAutoDelete is off stays alive and remains its owner's to free.
  if (m_bAutoDelete) delete this;
}

BOOL CMemoryException::GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  return CopyMessage("Out of memory.", error, maxLength);
}

BOOL CNotSupportedException::GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  return CopyMessage("An unsupported operation was attempted.", error, maxLength);
}

BOOL COleException::GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  std::string text;
  if (!suite::com::SystemMessage(m_sc, text)) text = "No error message is available.";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return CopyMessage(text, error, maxLength);
}

// A null pointer fails all three casts and gives E_UNEXPECTED.
SCODE COleException::Process(const CException* e) {
  if (const auto* ole = dynamic_cast<const COleException*>(e)) return ole->m_sc;
  if (dynamic_cast<const CMemoryException*>(e)) return E_OUTOFMEMORY;
  if (dynamic_cast<const CNotSupportedException*>(e)) return E_NOTIMPL;
  return E_UNEXPECTED;
}

BOOL COleDispatchException::GetErrorMessage(LPSTR error, UINT maxLength, PUINT helpContext) const {
  if (helpContext) *helpContext = m_dwHelpContext;
  return CopyMessage(m_strDescription, error, maxLength);
}

void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowOleException(SCODE sc) { throw new COleException(sc); }
void AfxThrowOleDispatchException(WORD code, LPCSTR description, UINT helpId) {
  throw new COleDispatchException(description ? description : "", helpId, code);
}
