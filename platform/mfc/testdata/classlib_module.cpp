// A library built on the class library, as the send-to library is: its
// export switches to the library's own module state, so its texts come
// from the library's resources whatever the program's resource module is.
#include <cstring>

#include "afxwin.h"

extern "C" __attribute__((visibility("default"))) int ModuleCaption(char* out, int size) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CString caption;
  if (!caption.LoadString(9509)) return 0;
  std::strncpy(out, caption, static_cast<size_t>(size));
  out[size - 1] = 0;
  return caption.GetLength();
}

extern "C" __attribute__((visibility("default"))) HINSTANCE ModuleResourceHandle() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetResourceHandle();
}
