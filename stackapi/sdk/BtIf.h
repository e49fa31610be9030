// CBtIf: the local device interface.  Inquiry, service discovery and the
// discovery cache; results arrive through the virtual callbacks, on the
// SDK's threads.
#pragma once

#include <memory>

#include "BtIfDefinitions.h"
#include "SdpDiscoveryRec.h"

typedef enum {
  DISCOVERY_RESULT_SUCCESS = 0,
  DISCOVERY_RESULT_CONNECT_ERR,    // the device could not be reached
  DISCOVERY_RESULT_CONNECT_REJ,    // the device refused the SDP channel
  DISCOVERY_RESULT_SEARCH_ERR,     // the device's SDP server answered with an error
  DISCOVERY_RESULT_TIMEOUT,        // the device stopped answering
  DISCOVERY_RESULT_NONE_STARTED
} DISCOVERY_RESULT;

// The local radio's USB identity and the version of its firmware (BCD).
typedef struct {
  UINT16 vendor_id;
  UINT16 product_id;
  UINT16 firmware_version;
} DEV_VER_INFO;

struct CBtIfImpl;

class CBtIf {
 public:
  CBtIf();
  virtual ~CBtIf();
  CBtIf(const CBtIf&) = delete;
  CBtIf& operator=(const CBtIf&) = delete;

  // Starts an inquiry (about 10 s).  TRUE: OnDeviceResponded for every
  // answer (a device may answer more than once), then OnInquiryComplete.
  BOOL StartInquiry();
  // Ends a running inquiry; no OnInquiryComplete follows.
  void StopInquiry();

  // Starts service discovery on a device, for the records of one service
  // class or (null) for all.  TRUE: one OnDiscoveryComplete follows.
  BOOL StartDiscovery(BD_ADDR p_bda, const GUID* p_service_guid);
  // Copies up to `max_size` cached records of the device whose service
  // class list names `p_guid` (null: any) into `p_list`; returns how many.
  int ReadDiscoveryRecords(BD_ADDR p_bda, int max_size, CSdpDiscoveryRec* p_list, const GUID* p_guid);
  // Outcome of the last discovery of the device; `p_num_recs` the records
  // it found.
  DISCOVERY_RESULT GetLastDiscoveryResult(BD_ADDR p_bda, UINT16* p_num_recs);

  // The local radio; IsDeviceReady is FALSE while it is absent or down.
  BOOL GetLocalDeviceInfo(BD_ADDR p_bda, DEV_CLASS p_class, BD_NAME p_name);
  BOOL IsDeviceReady();
  // FALSE while the radio is absent or restarting.
  BOOL GetLocalDeviceVersionInfo(DEV_VER_INFO* p_info);

  virtual void OnInquiryComplete(BOOL success, short num_responses);
  virtual void OnDeviceResponded(BD_ADDR p_bda, DEV_CLASS dev_class, BD_NAME bd_name, BOOL b_connected);
  virtual void OnDiscoveryComplete();

  static constexpr const GUID& guid_SERVCLASS_OBEX_OBJECT_PUSH = ::guid_SERVCLASS_OBEX_OBJECT_PUSH;
  static constexpr const GUID& guid_SERVCLASS_OBEX_FILE_TRANSFER = ::guid_SERVCLASS_OBEX_FILE_TRANSFER;
  static constexpr const GUID& guid_SERVCLASS_HUMAN_INTERFACE = ::guid_SERVCLASS_HUMAN_INTERFACE;

 private:
  friend struct CBtIfImpl;
  std::unique_ptr<CBtIfImpl> m_pImpl;
};
