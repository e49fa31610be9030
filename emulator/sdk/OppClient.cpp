// COppClient over the SDK's OBEX client session.
#include "OppClient.h"

#include "obex_client_session.h"

COppClient::COppClient() : m_pSession(std::make_unique<ObexClientSession>(this)) {}

COppClient::~COppClient() = default;

OPP_RETURN_CODE COppClient::Push(BD_ADDR bda, const WCHAR* psz_path_name, CSdpDiscoveryRec& sdp_rec) {
  return m_pSession->Push(bda, psz_path_name, sdp_rec);
}

OPP_RETURN_CODE COppClient::Abort() { return m_pSession->Abort() ? OPP_SUCCESS : OPP_NOT_CONNECTED; }

void COppClient::OnProgress(OPP_RESULT_CODE, BD_ADDR, WCHAR*, LONG, LONG) {}
void COppClient::OnPushResponse(OPP_RESULT_CODE, BD_ADDR, WCHAR*) {}
void COppClient::OnAbortResponse(OPP_RESULT_CODE) {}
