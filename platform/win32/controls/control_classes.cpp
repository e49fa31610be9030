// Registers the standard and common control classes when the platform
// library loads (as the system has them before any program runs), and
// tells each control's describer by its class.
#include "control_state.h"
#include "richedit.h"

namespace suite::controls {
namespace {

struct ClassEntry {
  const char* name;
  WNDPROC proc;
  std::vector<std::string> (*describe)(HWND);
  UINT style;
};

const ClassEntry kClasses[] = {
    {WC_BUTTONA, ButtonProc, DescribeButton, CS_DBLCLKS},
    {WC_STATICA, StaticProc, DescribeStatic, 0},
    {WC_EDITA, EditProc, DescribeEdit, CS_DBLCLKS},
    {RICHEDIT_CLASSA, RichEditProc, DescribeEdit, CS_DBLCLKS},
    {WC_COMBOBOXA, ComboBoxProc, DescribeComboBox, CS_DBLCLKS},
    {WC_LISTVIEWA, ListViewProc, DescribeListView, CS_DBLCLKS},
    {PROGRESS_CLASSA, ProgressProc, DescribeProgress, 0},
    {ANIMATE_CLASSA, AnimateProc, DescribeAnimate, 0},
};

struct Registrar {
  Registrar() {
    for (const ClassEntry& c : kClasses) {
      WNDCLASSA wc{};
      wc.style = c.style | CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = c.proc;
      wc.lpszClassName = c.name;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      RegisterClassA(&wc);
    }
  }
};
const Registrar registrar;

}  // namespace

std::vector<std::string> Describe(HWND hwnd) {
  char name[64];
  if (!GetClassNameA(hwnd, name, sizeof name)) return {};
  // A describer finds nothing in a window of a program's own class that
  // happens to share the name.
  for (const ClassEntry& c : kClasses)
    if (CompareNoCase(name, c.name) == 0) return c.describe(hwnd);
  return {};
}

}  // namespace suite::controls

extern "C" {

void WINAPI InitCommonControls(void) {}
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init != nullptr; }

}  // extern "C"
