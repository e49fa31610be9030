// The class library's scenario: a program built like the HID bridge (a
// frame with a toolbar, a status bar and a device list, made by a
// single-document template from a resource module loaded by name) runs on
// its own user-interface thread; a person clicks the toolbar, answers a
// modal dialog and a message box, and the headless renderer shows each
// step.
#include <atomic>
#include <cstdio>
#include <sstream>

#include "afxcview.h"
#include "afxext.h"
#include "classlib_demo_ids.h"
#include "scenario.h"
#include "suite/controls.h"
#include "suite/driver.h"
#include "suite/message_boxes.h"
#include "suite/renderer.h"

namespace {

namespace driver = suite::driver;

class DemoDoc : public CDocument {
  DECLARE_DYNCREATE(DemoDoc)
};
IMPLEMENT_DYNCREATE(DemoDoc, CDocument)

class DemoView : public CListView {
  DECLARE_DYNCREATE(DemoView)

 public:
  void OnInitialUpdate() override {
    CListView::OnInitialUpdate();
    CListCtrl& list = GetListCtrl();
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    list.InsertColumn(0, "Device Name", LVCFMT_LEFT, 200);
    list.InsertColumn(1, "Bluetooth Address", LVCFMT_LEFT, 150);
    list.InsertColumn(2, "Type", LVCFMT_LEFT, 150);
  }
};
IMPLEMENT_DYNCREATE(DemoView, CListView)

class DemoConfig : public CDialog {
 public:
  DemoConfig() : CDialog(IDD_DEMO_CONFIG) {}
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Check(dx, IDC_DEMO_AUTO_SWITCH, autoSwitch);
    DDX_Check(dx, IDC_DEMO_MULTI, multi);
  }
  int autoSwitch = 0, multi = 1;
};

class DemoFrame : public CFrameWnd {
  DECLARE_DYNCREATE(DemoFrame)

 public:
  DemoFrame() {
    MapCommand(ID_DEMO_INQUIRE, &DemoFrame::OnInquire);
    MapCommand(ID_DEMO_CONNECT, &DemoFrame::OnConnect);
    MapCommand(ID_DEMO_CONFIGURE, &DemoFrame::OnConfigure);
    MapUpdateCommandUI(ID_DEMO_CONNECT, &DemoFrame::OnUpdateConnect);
  }
  int OnCreate(LPCREATESTRUCT cs) override {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    if (!toolbar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !toolbar.LoadToolBar(IDR_DEMOTOOLBAR) || !status.Create(this))
      return -1;
    SetMessageText(IDS_DEMO_READY);
    MoveWindow(200, 200, 600, 400);
    CenterWindow();
    return 0;
  }
  CListCtrl& List() { return static_cast<DemoView*>(GetActiveView())->GetListCtrl(); }
  void OnInquire() {
    CListCtrl& list = List();
    list.DeleteAllItems();
    const char* const rows[][2] = {{"Office PC", "00:0A:3A:5C:11:02"}, {"Phone", "00:0A:3A:5C:11:07"}};
    for (int i = 0; i < 2; ++i) {
      list.InsertItem(i, rows[i][0]);
      list.SetItemText(i, 1, rows[i][1]);
      list.SetItemText(i, 2, "In range");
    }
  }
  void OnConnect() {
    const int row = List().GetNextItem(-1, LVNI_SELECTED);
    CString text;
    text.Format("Connect to %s?", List().GetItemText(row, 0).GetString());
    if (AfxMessageBox(text, MB_YESNO) != IDYES) return;
    List().SetItemText(row, 2, "Connected");
    SetMessageText(IDS_DEMO_CONNECTED);
  }
  void OnConfigure() {
    DemoConfig dialog;
    dialog.autoSwitch = autoSwitch;
    if (dialog.DoModal() == IDOK) autoSwitch = dialog.autoSwitch;
  }
  void OnUpdateConnect(CCmdUI* ui) { ui->Enable(List().GetSelectedCount() > 0); }

  CToolBar toolbar;
  CStatusBar status;
  std::atomic<int> autoSwitch{0};
};
IMPLEMENT_DYNCREATE(DemoFrame, CFrameWnd)

class DemoApp : public CWinApp {
 public:
  DemoApp() : CWinApp("Corvale Management") {}
  BOOL InitInstance() override {
    AddDocTemplate(new CSingleDocTemplate(IDR_DEMOFRAME, RUNTIME_CLASS(DemoDoc), RUNTIME_CLASS(DemoFrame),
                                          RUNTIME_CLASS(DemoView)));
    CCommandLineInfo info;
    ParseCommandLine(info);
    if (!ProcessShellCommand(info)) return FALSE;
    m_pMainWnd->SetWindowText("Corvale Management");
    return TRUE;
  }
};

void Show(suite::demo::Output& out) {
  std::istringstream lines(suite::render::Desktop());
  for (std::string line; std::getline(lines, line);) out.Say("  " + line);
}

}  // namespace

SUITE_DEMO_SCENARIO("classlib", "A frame, its toolbar, a modal dialog and a message box, driven as a person would") {
  HMODULE resources = LoadLibraryA("ClassDemo.dll");
  if (!resources) {
    out.Say("cannot load the scenario's resource module ClassDemo.dll");
    return false;
  }
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(resources));
  DemoApp app;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD { return static_cast<DWORD>(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW)); },
      nullptr, 0, nullptr);
  bool ok = true;
  auto expect = [&](bool condition, const char* what) {
    if (!condition) {
      out.Sayf("unexpected: %s", what);
      ok = false;
    }
    return condition;
  };

  out.Step("The program starts: its frame comes from the resource module's template string, toolbar and texts");
  HWND frameWindow = driver::WaitForWindow({.className = "", .title = "Corvale Management"}, 1000);
  auto* frame = static_cast<DemoFrame*>(CWnd::FromHandlePermanent(frameWindow));
  if (!expect(frame != nullptr, "the frame is up")) return false;
  Show(out);

  out.Step("Click \"Inquire devices\": the list fills; \"Connect\" stays grey until a row is chosen");
  driver::ClickToolbarButton(frame->toolbar.m_hWnd, ID_DEMO_INQUIRE);
  expect(!frame->toolbar.IsButtonEnabled(ID_DEMO_CONNECT), "Connect is grey");
  suite::controls::ClickListRow(frame->GetActiveView()->m_hWnd, 1);
  expect(frame->toolbar.IsButtonEnabled(ID_DEMO_CONNECT), "Connect is enabled");
  Show(out);

  out.Step("Click \"Configuration\": the modal dialog runs its own loop over the disabled frame");
  driver::ClickToolbarButton(frame->toolbar.m_hWnd, ID_DEMO_CONFIGURE);
  HWND dialog = driver::FindDialog("Configuration");
  expect(dialog != nullptr && !IsWindowEnabled(frameWindow), "the dialog is up and the frame disabled");
  driver::ClickButton(dialog, IDC_DEMO_AUTO_SWITCH);
  Show(out);
  driver::ClickButton(dialog, IDOK);
  out.Sayf("OK pressed: automatic switch is now %d", frame->autoSwitch.load());
  expect(frame->autoSwitch == 1, "the dialog's check box came back");

  out.Step("Click \"Connect\": the program asks, and waits in the message box until it is answered");
  driver::ClickToolbarButton(frame->toolbar.m_hWnd, ID_DEMO_CONNECT);
  Show(out);
  driver::AnswerMessageBox(IDYES, 1000);
  Show(out);
  const auto boxes = suite::ui::MessageBoxes();
  expect(!boxes.empty() && boxes.back().answer == IDYES, "the box was answered Yes");

  out.Step("Close the frame: its end ends the program's loop");
  PostMessageA(frameWindow, WM_CLOSE, 0, 0);
  expect(WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0, "the program ended");
  CloseHandle(thread);
  out.Say(suite::render::Desktop().empty() ? "  (nothing is shown any more)" : "  windows are left over");
  AfxSetResourceHandle(AfxGetInstanceHandle());
  FreeLibrary(resources);
  return ok;
}
