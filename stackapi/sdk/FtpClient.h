// CFtpClient: OBEX file transfer with a device's folder-browsing service.
// OpenConnection (OnOpenResponse), then PutFile (OnProgress per
// acknowledged packet, OnPutResponse) and ChangeFolder
// (OnChangeFolderResponse) as often as needed, CloseConnection
// (OnCloseResponse); Abort ends a running put (OnAbortResponse).
// Callbacks arrive on the SDK's threads.
#pragma once

#include <memory>

#include "BtIfDefinitions.h"
#include "ObexDefinitions.h"
#include "SdpDiscoveryRec.h"

struct ObexClientSession;

class CFtpClient {
 public:
  CFtpClient();
  virtual ~CFtpClient();
  CFtpClient(const CFtpClient&) = delete;
  CFtpClient& operator=(const CFtpClient&) = delete;

  FTP_RETURN_CODE OpenConnection(BD_ADDR bda, CSdpDiscoveryRec& sdp_rec);
  FTP_RETURN_CODE CloseConnection();
  // Puts a local file (full path, UTF-16) into the current folder.
  FTP_RETURN_CODE PutFile(const WCHAR* local_filename);
  // Enters a sub-folder (creating it), or the parent folder for "..", or the
  // root for an empty name.
  FTP_RETURN_CODE ChangeFolder(const WCHAR* folder);
  FTP_RETURN_CODE Abort();

  virtual void OnOpenResponse(FTP_RESULT_CODE result_code);
  virtual void OnCloseResponse(FTP_RESULT_CODE result_code);
  virtual void OnProgress(FTP_RESULT_CODE result_code, WCHAR* name, LONG current, LONG total);
  virtual void OnPutResponse(FTP_RESULT_CODE result_code, WCHAR* name);
  virtual void OnChangeFolderResponse(FTP_RESULT_CODE result_code, WCHAR* folder);
  virtual void OnAbortResponse(FTP_RESULT_CODE result_code);

 private:
  friend struct ObexClientSession;
  std::unique_ptr<ObexClientSession> m_pSession;
};
