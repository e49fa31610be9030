// CFtpClient over the SDK's OBEX client session.
#include "FtpClient.h"

#include "obex_client_session.h"

CFtpClient::CFtpClient() : m_pSession(std::make_unique<ObexClientSession>(this)) {}

CFtpClient::~CFtpClient() = default;

FTP_RETURN_CODE CFtpClient::OpenConnection(BD_ADDR bda, CSdpDiscoveryRec& sdp_rec) {
  return m_pSession->Open(bda, sdp_rec);
}

FTP_RETURN_CODE CFtpClient::CloseConnection() { return m_pSession->Close(); }

FTP_RETURN_CODE CFtpClient::PutFile(const WCHAR* local_filename) { return m_pSession->Put(local_filename); }

FTP_RETURN_CODE CFtpClient::ChangeFolder(const WCHAR* folder) { return m_pSession->SetPath(folder); }

FTP_RETURN_CODE CFtpClient::Abort() { return m_pSession->Abort() ? FTP_SUCCESS : FTP_NOT_CONNECTED; }

void CFtpClient::OnOpenResponse(FTP_RESULT_CODE) {}
void CFtpClient::OnCloseResponse(FTP_RESULT_CODE) {}
void CFtpClient::OnProgress(FTP_RESULT_CODE, WCHAR*, LONG, LONG) {}
void CFtpClient::OnPutResponse(FTP_RESULT_CODE, WCHAR*) {}
void CFtpClient::OnChangeFolderResponse(FTP_RESULT_CODE, WCHAR*) {}
void CFtpClient::OnAbortResponse(FTP_RESULT_CODE) {}
