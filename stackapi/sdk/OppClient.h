// COppClient: OBEX object push to a device.  Push sends one file (CONNECT,
// PUT in as many packets as it needs, DISCONNECT); OnProgress follows every
// packet the device acknowledges, OnPushResponse ends the push, and
// OnAbortResponse answers Abort.  Callbacks arrive on the SDK's threads.
#pragma once

#include <memory>

#include "BtIfDefinitions.h"
#include "ObexDefinitions.h"
#include "SdpDiscoveryRec.h"

struct ObexClientSession;

class COppClient {
 public:
  COppClient();
  virtual ~COppClient();
  COppClient(const COppClient&) = delete;
  COppClient& operator=(const COppClient&) = delete;

  // `psz_path_name`: the file's full path, UTF-16.  `sdp_rec`: the device's
  // object push record.  OPP_SUCCESS (0): the push has started.
  OPP_RETURN_CODE Push(BD_ADDR bda, const WCHAR* psz_path_name, CSdpDiscoveryRec& sdp_rec);
  OPP_RETURN_CODE Abort();

  // `string`: the object's name; `current` of `total` bytes acknowledged.
  virtual void OnProgress(OPP_RESULT_CODE result_code, BD_ADDR bda, WCHAR* string, LONG current, LONG total);
  virtual void OnPushResponse(OPP_RESULT_CODE result_code, BD_ADDR bda, WCHAR* string);
  virtual void OnAbortResponse(OPP_RESULT_CODE result_code);

 private:
  friend struct ObexClientSession;
  std::unique_ptr<ObexClientSession> m_pSession;
};
