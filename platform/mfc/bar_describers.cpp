// What the headless renderer shows of the class library's own windows:
// the toolbar's buttons (by their tooltips, with their states) and the
// status bar's panes.
#include "afxext.h"
#include "suite/renderer.h"

namespace {

std::vector<std::string> DescribeToolBar(HWND hwnd) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd || !wnd->IsKindOf(RUNTIME_CLASS(CToolBar))) return {};
  std::string line = "Toolbar:";
  for (const CToolBar::Button& b : static_cast<CToolBar*>(wnd)->Buttons()) {
    if (b.id == ID_SEPARATOR) {
      line += " |";
      continue;
    }
    const std::string name = !b.toolTip.empty() ? b.toolTip : !b.flyBy.empty() ? b.flyBy : "#" + std::to_string(b.id);
    line += " [" + name + (b.enabled ? "" : " (grey)") + (b.check > 0 ? " (down)" : "") + "]";
  }
  return {line};
}

std::vector<std::string> DescribeStatusBar(HWND hwnd) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd || !wnd->IsKindOf(RUNTIME_CLASS(CStatusBar))) return {};
  std::string line = "Status:";
  bool first = true;
  for (const std::string& pane : static_cast<CStatusBar*>(wnd)->PaneTexts()) {
    line += (first ? " " : " | ") + pane;
    first = false;
  }
  return {line};
}

const bool registered = [] {
  suite::render::RegisterDescriber(TOOLBAR_CLASS, DescribeToolBar);
  suite::render::RegisterDescriber(STATUSBAR_CLASS, DescribeStatusBar);
  return true;
}();

}  // namespace
