// A sample program with a frame, a toolbar, a status bar, a list view and a
// notification-area icon, made by a single-document template and driven end
// to end: toolbar buttons enabled by update handlers, commands routed to the
// frame, the message line and its fly-by texts, list rows, the minimise
// button hiding the frame and the tray icon bringing it back, and a static
// splitter that keeps its proportions.
#include <atomic>
#include <cstdio>

#include "afxcview.h"
#include "afxext.h"
#include "classlib_test_util.h"
#include "shellapi.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/tray.h"
#include "suite/window_observer.h"
#include "testdata/classlib_test_ids.h"

namespace {

using classlib_test::Screen;
namespace driver = suite::driver;

// Adds nothing to CDocument; it gives the template a runtime class to create documents from.
class SampleDoc : public CDocument {
  DECLARE_DYNCREATE(SampleDoc)
};
IMPLEMENT_DYNCREATE(SampleDoc, CDocument)

class SampleView : public CListView {
  DECLARE_DYNCREATE(SampleView)

 public:
  void OnInitialUpdate() override {
    CListView::OnInitialUpdate();
    CListCtrl& list = GetListCtrl();
    // Columns show in report view, so the style is set before they are added.
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    list.InsertColumn(0, "Device Name", LVCFMT_LEFT, 200);
    list.InsertColumn(1, "Bluetooth Address", LVCFMT_LEFT, 150);
    list.InsertItem(0, "Phone");
    // Column 1 can be filled once InsertItem has made the row.
    list.SetItemText(0, 1, "00:0A:3A:11:22:33");
    list.InsertItem(1, "Laptop");
    list.SetItemText(1, 1, "00:0A:3A:44:55:66");
    initialUpdates++;
  }
  void OnLButtonDblClk(UINT flags, CPoint point) override {
    doubleClicks++;
    CListView::OnLButtonDblClk(flags, point);
  }
  // Static, because the framework creates the view and the tests have no pointer to it. Nothing
  // resets them, so a test that expects an exact number depends on what ran earlier in the same
  // process.
  static std::atomic<int> initialUpdates, doubleClicks;
};
IMPLEMENT_DYNCREATE(SampleView, CListView)
std::atomic<int> SampleView::initialUpdates{0};
std::atomic<int> SampleView::doubleClicks{0};

class SampleFrame : public CFrameWnd {
  DECLARE_DYNCREATE(SampleFrame)

 public:
  // Lies in the WM_APP range, which is left to applications, so it can't clash with a system
  // message.
  static constexpr UINT kTrayMessage = WM_APP + 29;
  static constexpr UINT kTrayId = 5000;

  SampleFrame() {
    // ID_CONFIGURE is left out on purpose: a test below relies on its button staying grey for want
    // of a handler.
    MapMessage(kTrayMessage, &SampleFrame::OnTrayNotify);
    MapCommand(ID_INQUIRE, &SampleFrame::OnInquire);
    MapCommand(ID_CONNECT, &SampleFrame::OnConnect);
    MapUpdateCommandUI(ID_CONNECT, &SampleFrame::OnUpdateConnect);
  }
  int OnCreate(LPCREATESTRUCT cs) override {
    // Returning -1 from here or from the checks below makes the creation of the window fail.
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    if (!toolbar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !toolbar.LoadToolBar(IDR_TOOLBAR))
      return -1;
    if (!status.Create(this)) return -1;
    CString ready;
    ready.LoadString(IDS_READY_TEXT);
    // This is also the text the message line goes back to once the mouse leaves a button.
    status.SetPaneText(0, ready);
    SetIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME), TRUE);
    // The size decides the rectangle the first test expects: centring 600 x 400 on 1024 x 768
    // gives left (1024 - 600) / 2 = 212 and top (768 - 400) / 2 = 184. The position given here is
    // replaced by CenterWindow.
    MoveWindow(200, 200, 600, 400);
    CenterWindow();
    NOTIFYICONDATAA tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = m_hWnd;
    // Window and identifier together name the icon; OnDestroy must use the same pair to remove it.
    tray.uID = kTrayId;
    tray.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    tray.uCallbackMessage = kTrayMessage;
    tray.hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    std::snprintf(tray.szTip, sizeof tray.szTip, "%s", "Corvale Management");
    Shell_NotifyIconA(NIM_ADD, &tray);
    return 0;
  }
  void OnDestroy() override {
    NOTIFYICONDATAA tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = m_hWnd;
    tray.uID = kTrayId;
    // Done before the base class call, while m_hWnd still names the window the icon was added
    // with.
    Shell_NotifyIconA(NIM_DELETE, &tray);
    CFrameWnd::OnDestroy();
  }
  // A double click on the icon shows the hidden frame again.
  LRESULT OnTrayNotify(WPARAM id, LPARAM mouse) {
    // The icon's identifier arrives in WPARAM and the mouse message in LPARAM. Other mouse
    // messages, a single click among them, are ignored.
    if (id == kTrayId && mouse == WM_LBUTTONDBLCLK) {
      ShowWindow(SW_RESTORE);
      SetForegroundWindow();
    }
    return 0;
  }
  void OnInquire() { inquiries++; }
  void OnConnect() {
    connects++;
    SetMessageText(IDS_SERVER_TEXT);
  }
  // Decides whether the Connect button is enabled, so OnConnect runs from the toolbar when a row
  // is selected. The cast relies on the active view of this frame being a SampleView.
  void OnUpdateConnect(CCmdUI* ui) {
    auto* view = static_cast<SampleView*>(GetActiveView());
    ui->Enable(view && view->GetListCtrl().GetSelectedCount() > 0);
  }
  // Minimising hides: the program lives on in the notification area.
  void OnNcLButtonDown(UINT hit, CPoint point) override {
    if (hit == HTMINBUTTON) {
      // Minimised first and hidden second, so the frame ends both iconic and invisible; the single
      // SW_RESTORE in OnTrayNotify undoes both.
      ShowWindow(SW_MINIMIZE);
      ShowWindow(SW_HIDE);
    }
    CFrameWnd::OnNcLButtonDown(hit, point);
  }

  CToolBar toolbar;
  CStatusBar status;
  // Atomic, because the program's thread counts while the test's thread reads.
  std::atomic<int> inquiries{0}, connects{0};
};
IMPLEMENT_DYNCREATE(SampleFrame, CFrameWnd)

class SampleApp : public CWinApp {
 public:
  SampleApp() : CWinApp("Corvale") {}
  BOOL InitInstance() override {
    Enable3dControls();
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);
    docTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(SampleDoc), RUNTIME_CLASS(SampleFrame),
                                         RUNTIME_CLASS(SampleView));
    AddDocTemplate(docTemplate);
    CCommandLineInfo info;
    ParseCommandLine(info);
    // With an empty command line this opens a new document through the template, which also sets
    // the m_pMainWnd used next.
    if (!ProcessShellCommand(info)) return FALSE;
    // SetUp waits for this title. It is set last, so the frame, its view and m_pMainWnd exist by
    // the time the window is found.
    m_pMainWnd->SetWindowText("Corvale Management");
    return TRUE;
  }
  CSingleDocTemplate* docTemplate = nullptr;
};

// Runs the whole sample program on a thread of its own, so its message loop keeps going while the
// test drives the windows from outside. app_ is a member because AfxWinMain works on a CWinApp
// object that must exist before the thread starts.
class SampleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD { return static_cast<DWORD>(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW)); },
        nullptr, 0, nullptr);
    frameWindow_ = driver::WaitForWindow({.className = "", .title = "Corvale Management"}, 1000);
    ASSERT_NE(frameWindow_, nullptr) << Screen();
    // Gives the C++ object already attached to the window, not a temporary wrapper, so the cast
    // reaches the SampleFrame the program made.
    frame_ = static_cast<SampleFrame*>(CWnd::FromHandlePermanent(frameWindow_));
    ASSERT_NE(frame_, nullptr);
    list_ = frame_->GetActiveView()->m_hWnd;
  }
  void TearDown() override {
    // A test may have closed the frame itself, in which case there is nothing left to close. The
    // message is posted so that the program's own loop handles it.
    if (frameWindow_ && ::IsWindow(frameWindow_)) ::PostMessageA(frameWindow_, WM_CLOSE, 0, 0);
    // Starts at 1 so that a failed read of the exit code can't pass for success.
    DWORD code = 1;
    EXPECT_EQ(WaitForSingleObject(thread_, 5000), WAIT_OBJECT_0);
    GetExitCodeThread(thread_, &code);
    EXPECT_EQ(code, 0u);  // the frame's end ended the loop
    CloseHandle(thread_);
  }

  SampleApp app_;
  HANDLE thread_ = nullptr;
  HWND frameWindow_ = nullptr;
  SampleFrame* frame_ = nullptr;
  HWND list_ = nullptr;
};

TEST_F(SampleProgram, ShowsFrameToolbarStatusAndList) {
  EXPECT_EQ(app_.m_pMainWnd, frame_);
  EXPECT_EQ(SampleView::initialUpdates, 1);
  CString docName;
  EXPECT_TRUE(app_.docTemplate->GetDocString(docName, CDocTemplate::regFileTypeName));
  EXPECT_STREQ(docName, "Corvale.Document");
  EXPECT_TRUE(app_.docTemplate->GetDocString(docName, CDocTemplate::docName));
  // An empty field still counts as found; OpenDocumentFile turns such a name into "Untitled".
  EXPECT_STREQ(docName, "");
  // Placed at 600 x 400 and centred on the 1024 x 768 screen.
  CRect r;
  ::GetWindowRect(frameWindow_, &r);
  EXPECT_EQ(r, CRect(212, 184, 812, 584));
  const std::string screen = Screen();
  EXPECT_NE(screen.find("Window \"Corvale Management\""), std::string::npos) << screen;
  EXPECT_NE(screen.find("Toolbar: [Inquire devices] [Connect (grey)] | [Configuration (grey)]"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Status: Press \"Inquire devices\" toolbar button to initiate inquiry."), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Phone"), std::string::npos) << screen;
  EXPECT_NE(screen.find("00:0A:3A:44:55:66"), std::string::npos) << screen;
  // Tooltips and fly-by texts come from the string table.
  EXPECT_STREQ(frame_->toolbar.GetToolTipText(ID_CONNECT), "Connect");
  // The string behind ID_CONNECT is "Connect \nConnect": the part before the newline, with its
  // trailing space, is the fly-by text and the part after it is the tooltip.
  EXPECT_STREQ(frame_->toolbar.GetFlyByText(ID_CONNECT), "Connect ");
}

TEST_F(SampleProgram, ToolbarCommandsFollowTheirUpdateHandlers) {
  HWND toolbar = frame_->toolbar.m_hWnd;
  ASSERT_TRUE(driver::ClickToolbarButton(toolbar, ID_INQUIRE));
  EXPECT_EQ(frame_->inquiries, 1);
  // Connect is grey until a row is selected: its click does nothing.
  ASSERT_TRUE(driver::ClickToolbarButton(toolbar, ID_CONNECT));
  // The driver reports success for a click on a grey button too, so the counter is what shows that
  // no command ran.
  EXPECT_EQ(frame_->connects, 0);
  EXPECT_FALSE(frame_->toolbar.IsButtonEnabled(ID_CONNECT));

  // Selecting a row makes OnUpdateConnect enable the button.
  ASSERT_TRUE(suite::controls::ClickListRow(list_, 1));
  EXPECT_TRUE(frame_->toolbar.IsButtonEnabled(ID_CONNECT)) << Screen();
  ASSERT_TRUE(driver::ClickToolbarButton(toolbar, ID_CONNECT));
  EXPECT_EQ(frame_->connects, 1);
  EXPECT_STREQ(frame_->status.GetPaneText(0), "Acts as server.");
  EXPECT_EQ(driver::TextOf(frame_->status.m_hWnd), "Acts as server.");
  // A command without a handler stays grey.
  EXPECT_FALSE(frame_->toolbar.IsButtonEnabled(ID_CONFIGURE));
}

TEST_F(SampleProgram, ReportsBarChangesToTheObservers) {
  // Handed to the observer as its context, since the callback captures nothing. The counters are
  // atomic so that they can change on another thread while the test reads them.
  struct Seen {
    HWND toolbar, status;
    std::atomic<int> toolbarChanges{0}, statusChanges{0};
  } seen{frame_->toolbar.m_hWnd, frame_->status.m_hWnd};
  const int id = suite::user::AddWindowObserver(
      [](void* context, HWND hwnd, suite::user::WindowChange change) {
        auto* s = static_cast<Seen*>(context);
        if (change != suite::user::WindowChange::content) return;
        if (hwnd == s->toolbar) ++s->toolbarChanges;
        if (hwnd == s->status) ++s->statusChanges;
      },
      &seen);
  ASSERT_TRUE(suite::controls::ClickListRow(list_, 0));  // Connect turns on
  // Exactly one: Connect is the only button whose state depends on the selection.
  EXPECT_EQ(seen.toolbarChanges, 1);
  EXPECT_EQ(seen.statusChanges, 0);
  ASSERT_TRUE(driver::ClickToolbarButton(frame_->toolbar.m_hWnd, ID_CONNECT));
  // A lower bound, because one command may write the message line more than once.
  EXPECT_GE(seen.statusChanges, 1);
  // The context points at a local of this test, so the observer has to go before that local does.
  suite::user::RemoveWindowObserver(id);
}

TEST_F(SampleProgram, FlyByTextShowsWhileTheMouseIsOverAButton) {
  CRect button;
  frame_->toolbar.GetItemRect(0, &button);
  // The centre is in the toolbar's client coordinates; the mouse needs it in screen coordinates.
  POINT at = button.CenterPoint();
  ::ClientToScreen(frame_->toolbar.m_hWnd, &at);
  driver::MoveMouse(at.x, at.y);
  // Checks that no other window covers the button, which would make the text check below fail for
  // an unrelated reason.
  EXPECT_EQ(::WindowFromPoint(at), frame_->toolbar.m_hWnd) << at.x << "," << at.y << "\n" << Screen();
  EXPECT_STREQ(frame_->status.GetPaneText(0), "Inquire devices");
  driver::MoveMouse(at.x, at.y + 200);  // over the list
  driver::MoveMouse(at.x + 300, at.y);  // back over the bar, past its buttons
  // Being over the bar isn't enough for a fly-by text: past the last button the ready text has to
  // be back.
  EXPECT_STREQ(frame_->status.GetPaneText(0), "Press \"Inquire devices\" toolbar button to initiate inquiry.");
}

TEST_F(SampleProgram, DoubleClickOnARowReachesTheView) {
  ASSERT_TRUE(suite::controls::ClickListRow(list_, 0, suite::controls::Click::double_));
  EXPECT_EQ(SampleView::doubleClicks, 1);
}

TEST_F(SampleProgram, MinimiseButtonHidesTheFrameAndTheTrayIconBringsItBack) {
  ASSERT_EQ(suite::tray::Icons().size(), 1u);
  EXPECT_EQ(suite::tray::Icons()[0].tip, "Corvale Management");
  ASSERT_TRUE(driver::ClickMinimize(frameWindow_));
  EXPECT_FALSE(::IsWindowVisible(frameWindow_));
  // Hidden but still iconic, because OnNcLButtonDown minimises before it hides.
  EXPECT_TRUE(::IsIconic(frameWindow_));
  EXPECT_EQ(Screen().find("Phone"), std::string::npos) << "the list is hidden with its frame:\n" << Screen();

  ASSERT_TRUE(suite::tray::ClickIcon(frameWindow_, SampleFrame::kTrayId, suite::tray::Click::single));
  // The click has to be handled before the next check, or "nothing happened" would be true too
  // early.
  suite::clock::RunUntilIdle();
  EXPECT_FALSE(::IsWindowVisible(frameWindow_)) << "a single click does nothing";
  ASSERT_TRUE(suite::tray::ClickIcon(frameWindow_, SampleFrame::kTrayId, suite::tray::Click::double_));
  // Here a change is expected, so the test waits for the condition instead of for idleness.
  EXPECT_TRUE(suite::clock::RunUntil([&] { return ::IsWindowVisible(frameWindow_) != FALSE; }, 1000));
  EXPECT_FALSE(::IsIconic(frameWindow_));
  EXPECT_NE(Screen().find("Phone"), std::string::npos) << Screen();
}

TEST_F(SampleProgram, TheTrayIconGoesWithTheFrame) {
  ::PostMessageA(frameWindow_, WM_CLOSE, 0, 0);
  // OnDestroy removes the icon. TearDown then finds the window gone and goes straight to waiting
  // for the thread.
  EXPECT_TRUE(suite::clock::RunUntil([] { return suite::tray::Icons().empty(); }, 1000));
}

// A frame with two rows: 7/10 for the list, 3/10 for a log pane, kept on
// every resize.
class LogPane : public CView {
  DECLARE_DYNCREATE(LogPane)

 public:
  // The pane's content: a read-only rich edit over the whole client area.
  void OnInitialUpdate() override {
    CView::OnInitialUpdate();
    CRect client;
    GetClientRect(&client);
    text.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, client, this, 102);
  }
  void OnSize(UINT type, int cx, int cy) override {
    CView::OnSize(type, cx, cy);
    // Sizes can arrive before OnInitialUpdate has made the control, so its handle is checked
    // first.
    if (text.m_hWnd) text.MoveWindow(0, 0, cx, cy);
  }
  CRichEditCtrl text;
};
IMPLEMENT_DYNCREATE(LogPane, CView)

class SplitFrame : public CFrameWnd {
  DECLARE_DYNCREATE(SplitFrame)

 public:
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
    CRect client;
    GetClientRect(&client);
    if (!splitter.CreateStatic(this, 2, 1)) return FALSE;
    if (!splitter.CreateView(1, 0, RUNTIME_CLASS(LogPane), CSize(client.Width(), client.Height() * 3 / 10), context))
      return FALSE;
    if (!splitter.CreateView(0, 0, RUNTIME_CLASS(SampleView), CSize(client.Width(), client.Height() * 7 / 10),
                             context))
      return FALSE;
    // With two panes the frame is told which one is active; the list is chosen.
    SetActiveView(static_cast<CView*>(splitter.GetPane(0, 0)));
    return TRUE;
  }
  void OnSize(UINT type, int cx, int cy) override {
    CFrameWnd::OnSize(type, cx, cy);
    // The frame gets its first sizes while it is being created, before the splitter has a window.
    if (splitter.m_hWnd) {
      // The top row gets seven tenths rounded down, but at least 1: cy = 300 gives 210, and cy = 1
      // would give 0 and is raised to 1. The bottom row takes what is left.
      splitter.SetRowInfo(0, std::max(cy * 7 / 10, 1), 0);
      // SetRowInfo records the height; the panes move when the layout is computed again.
      splitter.RecalcLayout();
    }
  }
  CSplitterWnd splitter;
};
IMPLEMENT_DYNCREATE(SplitFrame, CFrameWnd)

TEST(Splitter, KeepsSevenTenthsForTheTopRowOnResize) {
  SplitFrame* frame = nullptr;
  // Windows belong to the thread that creates them, so the test also moves and destroys the frame
  // through ui.Run.
  classlib_test::UiThread ui([&] {
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(SampleView);
    frame = new SplitFrame;  // a frame deletes itself when its window goes
    if (!frame->Create(nullptr, "Split", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, nullptr,
                       0, &context))
      return FALSE;
    frame->InitialUpdateFrame(nullptr, TRUE);
    return TRUE;
  });
  ui.Start();
  ASSERT_NE(frame, nullptr);
  struct Case {
    int height, top, bottom;
  };
  // The gap between the rows takes 6: 300 - 210 - 6 = 84 and 500 - 350 - 6 = 144. At height 10 the
  // remainder, 10 - 7 - 6, is negative and the bottom row is 0.
  for (const Case c : {Case{300, 210, 84}, Case{500, 350, 144}, Case{10, 7, 0}}) {
    ui.Run([&] { frame->MoveWindow(0, 0, 400, c.height); });
    int top = 0, bottom = 0, minimum = 0;
    frame->splitter.GetRowInfo(0, top, minimum);
    frame->splitter.GetRowInfo(1, bottom, minimum);
    EXPECT_EQ(top, c.top) << c.height;
    EXPECT_EQ(bottom, c.bottom) << c.height;  // the rest, less the gap between
    CRect pane;
    ::GetWindowRect(frame->splitter.GetPane(0, 0)->m_hWnd, &pane);
    // Compares the real window with the recorded height, so a missing RecalcLayout would show up
    // here.
    EXPECT_EQ(pane.Height(), c.top) << c.height;
    // The log pane's rich edit follows its pane.
    auto* log = static_cast<LogPane*>(frame->splitter.GetPane(1, 0));
    ASSERT_TRUE(::IsWindow(log->text.m_hWnd));
    CRect text;
    ::GetClientRect(log->text.m_hWnd, &text);
    EXPECT_EQ(text.Height(), c.bottom) << c.height;
  }
  ui.Run([&] { frame->DestroyWindow(); });
}

}  // namespace

namespace {

TEST(StatusBar, IndicatorsTakeTheirTextsAndPanesTheirOwn) {
  CFrameWnd* frame = nullptr;
  CStatusBar bar;
  classlib_test::UiThread ui([&] {
    frame = new CFrameWnd;  // deletes itself with its window
    if (!frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200))) return FALSE;
    // The separator makes a pane without text; the other identifiers take their whole string from
    // the string table. That is why the second pane below holds both halves of "Connect
    // \nConnect".
    static const UINT indicators[] = {ID_SEPARATOR, ID_CONNECT, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
    return static_cast<BOOL>(bar.Create(frame) && bar.SetIndicators(indicators, 4));
  });
  ui.Start();
  ASSERT_TRUE(::IsWindow(bar.m_hWnd));
  EXPECT_EQ(bar.PaneTexts(), (std::vector<std::string>{"", "Connect \nConnect", "CAP", "NUM"}));
  EXPECT_EQ(bar.CommandToIndex(ID_INDICATOR_NUM), 3);
  EXPECT_EQ(bar.CommandToIndex(12345), -1);
  ui.Run([&] {
    EXPECT_TRUE(bar.SetPaneText(0, "Ready"));
    // Four indicators give the indexes 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(bar.SetPaneText(4, "no such pane"));
  });
  // The window's own text is that of pane 0; the indicator panes don't appear in it.
  EXPECT_EQ(driver::TextOf(bar.m_hWnd), "Ready");
  // Laid out at the bottom of the frame's client area.
  CRect r;
  ::GetWindowRect(bar.m_hWnd, &r);
  EXPECT_EQ(r.bottom, 200);
  EXPECT_EQ(r.Width(), 300);
  // bar is a local that outlives this call, so its window is destroyed with the frame while the
  // C++ object still exists.
  ui.Run([&] { frame->DestroyWindow(); });
}

}  // namespace
