// Inside the class library: what its files share and programs do not see.
#pragma once

#include "afxwin.h"

// The exit code of the last WM_QUIT AfxPumpMessage met on this thread.
int AfxLastQuitCode();
// The windows from msg->hwnd up through its parents, each asked to
// pre-translate the message.
BOOL AfxWalkPreTranslateTree(MSG* msg);
// Threads the class library starts take their creator's module state.
void AfxSetThreadModuleState(AFX_MODULE_STATE* state);
// Sets the object of the calling thread (AfxGetThread).
void AfxSetCurrentThread(CWinThread* thread);
// On the application thread: turns a waiting termination request into
// WM_CLOSE to the main window when there is one (or, once the message loop
// runs without one, into the loop's end).
void AfxDeliverTermination(CWinApp& app, bool loopRunning);
// The dialog-unit size of a template of the current resource module
// converted to pixels; false when there is no such template.
bool AfxTemplateSize(HINSTANCE resource, UINT id, SIZE* size);
