// Frame extensions: control bars (the status bar and the toolbar) and the
// static splitter.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <commctrl.h>

#include "afxwin.h"

// Control bar styles.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_SIZE_DYNAMIC 0x0040L
#define CBRS_TOP (CBRS_ALIGN_TOP)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM)
#define SBPS_NORMAL 0x0000
#define SBPS_STRETCH 0x08000000

#define SPLITTER_CLASS "AfxSplitter"
#define TOOLBAR_CLASS TOOLBARCLASSNAMEA
#define STATUSBAR_CLASS STATUSCLASSNAMEA

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)

 public:
  // Asks the target (the frame) for the state of every item.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
  // The height the bar takes in the frame's layout.
  virtual int CalcHeight() const = 0;
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style) { m_dwStyle = style; }
  void EnableDocking(DWORD) {}

 protected:
  DWORD m_dwStyle = 0;
};

class CStatusBar : public CControlBar {
  // The window-class form of Create stays hidden, as in the class library.
  using CControlBar::Create;
  DECLARE_DYNAMIC(CStatusBar)

 public:
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
  // Pane identifiers; ID_SEPARATOR panes start empty, others take their
  // string.
  BOOL SetIndicators(const UINT* ids, int count);
  BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  void GetPaneText(int index, CString& text) const { text = GetPaneText(index); }
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  int GetCount() const;

  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override {}
  int CalcHeight() const override { return 20; }

  // What the renderer shows: every pane's text.
  std::vector<std::string> PaneTexts() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<UINT, CString>> panes_;
};

class CToolBar : public CControlBar {
  // The window-class form of Create stays hidden, as in the class library.
  using CControlBar::Create;
  DECLARE_DYNAMIC(CToolBar)

 public:
  CToolBar();
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect borders = CRect(0, 0, 0, 0),
                UINT id = AFX_IDW_TOOLBAR);
  // The buttons of toolbar resource `id` of the current resource module.
  BOOL LoadToolBar(UINT id);
  BOOL SetButtons(const UINT* ids, int count);
  int GetCount() const;
  UINT GetItemID(int index) const;
  int CommandToIndex(UINT id) const;
  void GetItemRect(int index, LPRECT rect) const;
  BOOL IsButtonEnabled(UINT id) const;
  // The button's tooltip: the part of its string after the line break.
  CString GetToolTipText(UINT id) const;
  // The fly-by (status-bar) text: the part before the line break.
  CString GetFlyByText(UINT id) const;

  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
  int CalcHeight() const override { return buttonHeight_ + 6; }

  struct Button {
    UINT id = 0;  // 0: a separator
    bool enabled = true;
    int check = 0;
    std::string flyBy, toolTip;
  };
  std::vector<Button> Buttons() const;

 protected:
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  int HitTest(POINT point) const;
  mutable std::mutex lock_;
  std::vector<Button> buttons_;
  int buttonWidth_ = 23, buttonHeight_ = 22;
  int pressed_ = -1;
  bool flyByActive_ = false;
  CString savedMessage_;
  CString flyByText_;
};

// A static splitter: a fixed grid of panes, each a view, with the sizes
// set by SetRowInfo/SetColumnInfo and laid out by RecalcLayout.
class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)

 public:
  BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                    UINT id = AFX_IDW_PANE_FIRST);
  virtual BOOL CreateView(int row, int col, const CRuntimeClass* viewClass, SIZE initialSize,
                          CCreateContext* context);
  void SetRowInfo(int row, int ideal, int minimum);
  void SetColumnInfo(int col, int ideal, int minimum);
  void GetRowInfo(int row, int& current, int& minimum) const;
  void GetColumnInfo(int col, int& current, int& minimum) const;
  // Places the panes: every row but the last takes its ideal height (at
  // least its minimum, a row under its minimum is hidden), the last row
  // the rest; columns likewise.
  virtual void RecalcLayout();
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
  int GetRowCount() const { return static_cast<int>(rows_.size()); }
  int GetColumnCount() const { return static_cast<int>(cols_.size()); }
  void SetActivePane(int row, int col, CWnd* wnd = nullptr);
  CWnd* GetActivePane(int* row = nullptr, int* col = nullptr);

  // The gap between two panes, in pixels.
  static constexpr int kSplitterGap = 6;

  void OnSize(UINT type, int cx, int cy) override;

  struct Info {
    int ideal = 0, minimum = 0, current = 0;
  };

 private:
  std::vector<Info> rows_, cols_;
};
