// The program's one application object and the process entry.
#include "Quorn.h"

CQuornApp theApp;

int main() { return AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT); }
