// CL2CapIf: one L2CAP protocol/service multiplexer (PSM) registered with the
// stack, with the security the service asks for.  Connections name it.
#pragma once

#include "BtIfDefinitions.h"

class CL2CapIf {
 public:
  CL2CapIf();
  ~CL2CapIf();
  CL2CapIf(const CL2CapIf&) = delete;
  CL2CapIf& operator=(const CL2CapIf&) = delete;

  // Chooses the PSM: `psm` when given (it must be odd with an even upper
  // byte), else a free dynamic one.  `p_guid` names the service.
  BOOL AssignPsmValue(const GUID* p_guid, UINT16 psm = 0);
  // Registers the PSM with the stack; FALSE when it is taken.
  BOOL Register();
  void Deregister();
  // Records the security the service asks for (BTM_SEC_ bits), which the
  // stack then enforces on its connections; FALSE for encryption asked
  // without authentication.
  BOOL SetSecurityLevel(const char* p_service_name, UINT8 security_level, BOOL is_server);

  UINT16 GetPsm() const { return m_psm; }
  BOOL IsRegistered() const { return m_registered; }

 private:
  GUID m_guid{};
  UINT16 m_psm = 0;
  BOOL m_registered = FALSE;
};
