// CPendryDoc: the program's document.  It holds no data: new documents,
// storage and diagnostics are the base class's.
#pragma once

#include "afxwin.h"

class CPendryDoc : public CDocument {
  DECLARE_DYNCREATE(CPendryDoc)
};
