// The rich edit control ("RichEdit20A"), as far as a read-only log needs
// it: text appended at the selection, line counts, scrolling to the end,
// the text limit and the background colour.  Lines end with "\r".
#pragma once

#include "windows.h"

#define RICHEDIT_CLASSA "RichEdit20A"
#define RICHEDIT_CLASS RICHEDIT_CLASSA

#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_GETEVENTMASK (WM_USER + 59)

#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004

typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;
} CHARRANGE;
