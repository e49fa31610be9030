// CQuornDlg: the main dialog.  It loads the engine "Fennic.DLL", starts a
// download of the chosen DFU file, polls the engine every 500 ms for the
// progress and the state, tells the user how the download ended, and
// refuses a system suspend while a download runs.
#pragma once

#include "Fennic.h"
#include "afxcmn.h"
#include "afxwin.h"
#include "QuornResource.h"

class CQuornDlg : public CDialog {
 public:
  explicit CQuornDlg(CWnd* parent = nullptr);
  ~CQuornDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;      // Start
  void OnCancel() override;  // Cancel or Exit, and closing the dialog
  void OnTimer(UINT_PTR id) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;

 private:
  void OnBrowse();
  LRESULT OnPowerBroadcast(WPARAM event, LPARAM data);
  // Minimised, the dialog is shown by its icon.
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  // The engine's three entry points are all there.
  BOOL EngineReady() const;
  void SetStatus(DWORD message);
  // The download ended with `result`: tell the user, back to idle.
  void OnDownloadEnded(DWORD result);
  void SetIdle();

  HMODULE m_hFennic = nullptr;
  FENNIC_START_FN m_pfnStart = nullptr;
  FENNIC_GETSTATUS_FN m_pfnGetStatus = nullptr;
  FENNIC_ABORT_FN m_pfnAbort = nullptr;
  // What was said when the engine could not be had, said again at Start.
  CString m_strEngineFailure;
  BOOL m_bActive = FALSE;
  HICON m_hIcon = nullptr;
  CString m_strPrompt;
  CProgressCtrl m_progress;
};
