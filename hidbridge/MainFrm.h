// CMainFrame: the main frame with its toolbar, status line and optional
// log pane, and the start-up checks made while it is created (a local
// radio is present, the stack server runs).
#pragma once

#include "afxext.h"
#include "afxwin.h"

class CPendryView;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  CMainFrame();
  ~CMainFrame() override;

  // A present USB device whose instance identifier starts with one of the
  // known radio prefixes (compared case-sensitively).
  static BOOL FindLocalRadio();
  // The stack server's full path: INSTALLDIR followed by "Halvern.exe";
  // empty text before the name when the install key cannot be read.
  static CString StackServerPath();
  // One scan of the process list for the stack server.
  static BOOL IsStackServerRunning(const CString& path);

  CPendryView* GetPendryView() const;
  void SetStateIcon(HICON icon);

  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  CSplitterWnd m_wndSplitter;

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  void OnNcLButtonDown(UINT hitTest, CPoint point) override;

 private:
  // Up to nine scans, two seconds apart; TRUE at the first match.
  static BOOL WaitForStackServer(const CString& path);
  void CheckStackServer();
  void OnInquire();
  void OnConnect();
  void OnDisconnect();
  void OnHidSwitch();
  void OnConfiguration();
  void OnUpdateConnect(CCmdUI* ui);
  void OnUpdateDisconnect(CCmdUI* ui);
  void OnUpdateHidSwitch(CCmdUI* ui);
  void OnUpdateAlways(CCmdUI* ui);
  LRESULT OnHidSwitchKey(WPARAM wParam, LPARAM lParam);
  LRESULT OnHidCursorPos(WPARAM wParam, LPARAM lParam);
};
