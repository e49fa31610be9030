// CL2CapIf over the stack's PSM registry.
#include "L2CapIf.h"

#include "sdk_runtime.h"

CL2CapIf::CL2CapIf() { tessary::Runtime::Bind(this); }

CL2CapIf::~CL2CapIf() {
  Deregister();
  tessary::Runtime::Unbind(this);
}

BOOL CL2CapIf::AssignPsmValue(const GUID* p_guid, UINT16 psm) {
  const UINT16 assigned = tessary::Runtime::Of(this).Link().AssignPsm(psm);
  if (!assigned) return FALSE;
  if (p_guid) m_guid = *p_guid;
  m_psm = assigned;
  return TRUE;
}

BOOL CL2CapIf::Register() {
  if (!m_psm || m_registered) return FALSE;
  m_registered = tessary::Runtime::Of(this).Link().RegisterPsm(m_psm) ? TRUE : FALSE;
  return m_registered;
}

void CL2CapIf::Deregister() {
  if (!m_registered) return;
  tessary::Runtime::Of(this).Link().DeregisterPsm(m_psm);
  m_registered = FALSE;
}

BOOL CL2CapIf::SetSecurityLevel(const char* p_service_name, UINT8 security_level, BOOL is_server) {
  if (!m_psm) return FALSE;
  return tessary::Runtime::Of(this).Link().SetSecurity(m_psm, p_service_name ? p_service_name : "", security_level,
                                                    is_server != FALSE)
             ? TRUE
             : FALSE;
}
