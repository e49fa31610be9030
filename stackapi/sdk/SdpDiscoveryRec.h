// CSdpDiscoveryRec: one service record read from a remote device by service
// discovery, and SDP_DISC_ATTTR_VAL, an attribute value flattened into
// numbered elements.
//
// Flattening walks the attribute's data element depth first.  Sequences and
// alternatives are not elements of their own: the first element inside one
// carries start_of_seq.  So element 0 of a single value is that value, and
// element 1 of a protocol descriptor list is the value after its first UUID
// (the L2CAP PSM); a string element carries its bytes.
#pragma once

#include <vector>

#include "BtIfDefinitions.h"

typedef struct {
  int num_elem;
  struct {
    int type;           // a data-element type (UINT_DESC_TYPE ...)
    int len;            // bytes of the value
    BOOL start_of_seq;  // first element of a sequence
    union {
      UINT8 u8;     // 1-byte integers and booleans
      UINT16 u16;   // 2-byte integers and 16-bit UUIDs
      UINT32 u32;   // 4-byte integers and 32-bit UUIDs
      BOOL b;
      UINT8 array[MAX_ATTR_LEN];  // strings, URLs, 128-bit UUIDs, long integers (big-endian)
    } val;
  } elem[MAX_SEQ_ENTRIES];
} SDP_DISC_ATTTR_VAL;

class CSdpDiscoveryRec {
 public:
  CSdpDiscoveryRec();
  ~CSdpDiscoveryRec();

  // The record's service name (attribute 0x0100), NUL-terminated.
  char m_service_name[BT_MAX_SERVICE_NAME_LEN + 1];
  // The first service class of the record (attribute 0x0001).
  GUID m_service_guid;

  // Fills `p_val` with attribute `attr_id` flattened; FALSE when the record
  // has no such attribute.  Elements beyond MAX_SEQ_ENTRIES are dropped and
  // values longer than MAX_ATTR_LEN cut.
  BOOL FindAttribute(UINT16 attr_id, SDP_DISC_ATTTR_VAL* p_val) const;

  // The RFCOMM server channel of the protocol descriptor list.
  BOOL FindRFCommScn(UINT8* pScn) const;
  // The L2CAP PSM of the protocol descriptor list.
  BOOL FindL2CapPsm(UINT16* pPsm) const;

  // The attribute's encoded data element (empty when absent); used by the
  // SDK's own clients.
  std::vector<UINT8> RawAttribute(UINT16 attr_id) const;

  // Replaces the record's content (the SDK fills records this way).
  void SetAttributes(std::vector<std::pair<UINT16, std::vector<UINT8>>> attributes);

 private:
  std::vector<std::pair<UINT16, std::vector<UINT8>>> m_attributes;
};
