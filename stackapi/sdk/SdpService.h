// CSdpService: one service record in the local radio's SDP server, built
// attribute by attribute.  Every method returns SDP_OK (0) on success;
// adding an attribute that exists replaces it.  Destroying the object
// removes the record.
#pragma once

#include "BtIfDefinitions.h"

typedef enum {
  SDP_OK = 0,
  SDP_COULD_NOT_ADD_RECORD,
  SDP_INVALID_RECORD,
  SDP_INVALID_PARAMETERS
} SDP_RETURN_CODE;

class CSdpService {
 public:
  CSdpService();
  ~CSdpService();
  CSdpService(const CSdpService&) = delete;
  CSdpService& operator=(const CSdpService&) = delete;

  SDP_RETURN_CODE AddServiceClassIdList(int num_guids, const GUID* p_service_guids);
  SDP_RETURN_CODE AddServiceName(const char* p_service_name);
  SDP_RETURN_CODE AddL2CapProtocolDescriptor(UINT16 psm);
  SDP_RETURN_CODE AddRFCommProtocolDescriptor(UINT8 scn);
  SDP_RETURN_CODE AddProfileDescriptorList(const GUID* p_profile_guid, UINT16 version);
  // One attribute given as a data element of `attr_type` whose content is
  // the `attr_len` bytes at `p_val` (integers big-endian; for sequences the
  // encoded elements inside).
  SDP_RETURN_CODE AddAttribute(UINT16 attr_id, UINT8 attr_type, UINT32 attr_len, const UINT8* p_val);
  SDP_RETURN_CODE DeleteAttribute(UINT16 attr_id);
  SDP_RETURN_CODE MakePublicBrowseable();

  // The record's handle in the local SDP server (0 when it could not be made).
  UINT32 GetRecordHandle() const { return m_handle; }

 private:
  UINT32 m_handle = 0;
};
