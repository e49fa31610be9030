// The GDI objects the programs make: fonts and bitmaps are kept by what
// they are (face, height, resource), since nothing is drawn; the client
// device context answers the screen's capabilities.

#include "afxwin.h"

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  m_hObject = nullptr;
  return TRUE;
}

CGdiObject::~CGdiObject() = default;

BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                       LPCSTR faceName) {
  m_strFace = faceName;
  m_nHeight = height;
  m_nWeight = weight;
  // The handle is the object itself: a program hands it to WM_SETFONT and
  // the control keeps it.
  m_hObject = this;
  return TRUE;
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, HDC) {
  return CreateFont(pointSize / 10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, faceName);
}

BOOL CBitmap::LoadBitmap(UINT id) {
  m_hObject = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
  return m_hObject != nullptr;
}

CClientDC::CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(hwnd_); }
CClientDC::~CClientDC() { ::ReleaseDC(hwnd_, m_hDC); }
