// Property sheets and pages: the tabbed sheet and the wizard (Wizard97
// style, with a header title and subtitle per page).
#pragma once

#include <vector>

#include "afxwin.h"

// Sheet header flags.
#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_HASHELP 0x00000200
#define PSH_WATERMARK 0x00008000
#define PSH_USEHBMWATERMARK 0x00010000
#define PSH_USEHPLWATERMARK 0x00020000
#define PSH_STRETCHWATERMARK 0x00040000
#define PSH_HEADER 0x00080000
#define PSH_USEHBMHEADER 0x00100000
#define PSH_WIZARD97 0x01000000

// Page flags.
#define PSP_DEFAULT 0x00000000
#define PSP_USETITLE 0x00000008
#define PSP_HASHELP 0x00000020
#define PSP_HIDEHEADER 0x00000800
#define PSP_USEHEADERTITLE 0x00001000
#define PSP_USEHEADERSUBTITLE 0x00002000

// Wizard buttons.
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_CANCEL 5

// Sheet messages.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_SETHEADERTITLEA (WM_USER + 125)
#define PSM_SETHEADERSUBTITLEA (WM_USER + 127)

// The sheet's own controls.
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define ID_APPLY_NOW 0x3021
#define IDC_WIZARD_HEADER_TITLE 0x3030
#define IDC_WIZARD_HEADER_SUBTITLE 0x3031

typedef void* HPALETTE;

struct PROPSHEETPAGEA {
  DWORD dwSize = sizeof(PROPSHEETPAGEA);
  DWORD dwFlags = PSP_DEFAULT;
  HINSTANCE hInstance = nullptr;
  LPCSTR pszTemplate = nullptr;
  LPCSTR pszTitle = nullptr;
  LPCSTR pszHeaderTitle = nullptr;
  LPCSTR pszHeaderSubTitle = nullptr;
  LPARAM lParam = 0;
};
typedef PROPSHEETPAGEA PROPSHEETPAGE;

struct PROPSHEETHEADERA {
  DWORD dwSize = sizeof(PROPSHEETHEADERA);
  DWORD dwFlags = PSH_DEFAULT;
  HWND hwndParent = nullptr;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  LPCSTR pszCaption = nullptr;
  UINT nPages = 0;
  UINT nStartPage = 0;
  HBITMAP hbmWatermark = nullptr;
  HPALETTE hplWatermark = nullptr;
  HBITMAP hbmHeader = nullptr;
};
typedef PROPSHEETHEADERA PROPSHEETHEADER;

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  CPropertyPage();
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  // Header texts (the string identifiers of the class library's
  // constructor, or set directly).
  CPropertyPage(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId);

  PROPSHEETPAGE m_psp;
  CString m_strCaption;
  CString m_strHeaderTitle;
  CString m_strHeaderSubTitle;

  // FALSE declines the activation: the wizard passes over the page.
  virtual BOOL OnSetActive();
  // FALSE keeps the page active.
  virtual BOOL OnKillActive();
  // 0: the next page; -1: stay; otherwise the template of the page to go to.
  virtual LRESULT OnWizardNext();
  virtual LRESULT OnWizardBack();
  // TRUE closes the wizard.
  virtual BOOL OnWizardFinish();
  virtual BOOL OnQueryCancel();
  void OnOK() override;
  void OnCancel() override;
  virtual BOOL OnApply();
  // The sheet handles the dialog keys (Enter is Next or Finish).
  BOOL PreTranslateMessage(MSG*) override { return FALSE; }
  void SetModified(BOOL changed = TRUE) { modified_ = changed; }

  CPropertySheet* GetSheet() const { return sheet_; }
  UINT TemplateId() const { return templateId_; }

 protected:
  void PostNcDestroy() override {}

 private:
  friend class CPropertySheet;
  CPropertySheet* sheet_ = nullptr;
  UINT templateId_ = 0;
  BOOL modified_ = FALSE;
};

class CPropertySheet : public CWnd {
  // The window-class form of Create stays hidden, as in the class library.
  using CWnd::Create;
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  CPropertySheet();
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  // The Wizard97 form: watermark and header bitmaps.
  CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette,
                 HBITMAP header);

  PROPSHEETHEADER m_psh;

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  int GetPageIndex(CPropertyPage* page) const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  void SetTitle(LPCSTR title, UINT style = 0);
  void SetWizardMode();
  BOOL IsWizard() const;
  void SetWizardButtons(DWORD flags);
  DWORD GetWizardButtons() const { return wizardButtons_; }
  void PressButton(int button);
  void EndDialog(int result);

  // Modal: ID_WIZFINISH (wizard) or IDOK, IDCANCEL.
  virtual INT_PTR DoModal();
  // Modeless.
  virtual BOOL Create(CWnd* parent = nullptr, DWORD style = (DWORD)-1, DWORD exStyle = 0);
  virtual BOOL OnInitDialog();

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

 protected:
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void PostNcDestroy() override {}

 private:
  BOOL Build(CWnd* parent, DWORD style);
  // Activates the page at `index`, passing over pages that decline in the
  // direction `step` (+1 or -1).
  BOOL Activate(int index, int step);
  void ShowHeader(CPropertyPage* page);
  void Next();
  void Back();
  void Finish();
  void Cancel();

  std::vector<CPropertyPage*> pages_;
  int active_ = -1;
  CString caption_;
  CWnd* parent_ = nullptr;
  DWORD wizardButtons_ = PSWIZB_BACK | PSWIZB_NEXT;
  int result_ = IDCANCEL;
  bool modal_ = false;
};

// The file dialog.
#include "afxdlgs_file.h"
