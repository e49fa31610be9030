// CPendryDoc: the document the single-document template creates.
#include "PendryDoc.h"

IMPLEMENT_DYNCREATE(CPendryDoc, CDocument)
