// CPropertyPage: one page of a property sheet or wizard, a child dialog of
// the sheet made from its template when it is first activated.
#include "afxdlgs.h"
#include "afximpl.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId), templateId_(templateId) {
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEA(templateId);
  if (captionId && m_strCaption.LoadString(captionId)) {
    m_psp.pszTitle = m_strCaption;
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId)
    : CPropertyPage(templateId, captionId) {
  if (headerTitleId && m_strHeaderTitle.LoadString(headerTitleId)) m_psp.dwFlags |= PSP_USEHEADERTITLE;
  if (headerSubTitleId && m_strHeaderSubTitle.LoadString(headerSubTitleId)) m_psp.dwFlags |= PSP_USEHEADERSUBTITLE;
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
// A page does not end the sheet: OK and Cancel are the sheet's.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnApply() {
  OnOK();
  modified_ = FALSE;
  return TRUE;
}
